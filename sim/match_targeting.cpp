// What an autonomous unit fights: keeping or rescanning its enemy unit,
// drawing an enemy structure, following its wave objective, and the slightly
// varied points it walks to near a structure or an exploration point.
//
// Every choice compares integer squared scores, then fixed tie keys, then
// keeps the first candidate in list order. Variety between units comes from
// the seeded mixers of VariationKeys, never from the match generator.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/tick_unit_cache.hpp"
#include "sim/unit_group_runs.hpp"
#include "sim/variation_keys.hpp"

namespace qv {

namespace {

constexpr std::int64_t ATTACK_TARGET_RANDOM_SCORE_SQ =
    Balance::ATTACK_TARGET_RANDOM_SCORE_MU * Balance::ATTACK_TARGET_RANDOM_SCORE_MU;
constexpr std::int64_t SPAWN_OFFSET_RADIUS_MU = 1500;
constexpr std::int64_t STRUCTURE_SORT_BASE = 1000;
constexpr std::int64_t STRUCTURE_SORT_PLAYER_STRIDE = 16;
static_assert(sizeof(TargetingScratch::LiveGates::first) / sizeof(std::int64_t) == Balance::BARRICADE_SLOTS,
              "one kept barricade per gate");
// floor(sqrt(2^63 - 1)): the largest value whose square fits 64 bits.
constexpr std::int64_t LARGEST_SQUARABLE = 3037000499;

// Counters of the native candidate path, recorded while profiling is on.
constexpr std::string_view PERF_TARGET_NATIVE_RESCANS = "target_native_rescans";
constexpr std::string_view PERF_TARGET_NATIVE_CANDIDATES = "target_native_candidates";
constexpr std::string_view PERF_TARGET_NATIVE_BARRICADE_BLOCKERS = "target_native_barricade_blockers";
constexpr std::string_view PERF_TARGET_NATIVE_PLATEAU_CROSSINGS = "target_native_plateau_crossings";

// Modulo that stays in [0, m) for any sign of the dividend.
constexpr std::int64_t mod_non_negative(std::int64_t value, std::int64_t m) {
    const std::int64_t r = value % m;
    return r < 0 ? r + m : r;
}

// Sum that cannot trap on hostile stored values; wraps like the mixers do.
constexpr std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

}  // namespace

// ---------------------------------------------------------------- enemy unit target

bool SimMatch::_target_rescan_due(std::int64_t tick, std::int64_t refresh_key, bool current_target_valid,
                                  bool had_target_reference) {
    const std::int64_t phase = wrapping_add(tick, refresh_key);
    if (current_target_valid) {
        return mod_non_negative(phase, Balance::UNIT_CLOSEST_TARGET_REFRESH_TICKS) == 0;
    }
    if (had_target_reference) {
        return true;
    }
    return mod_non_negative(phase, Balance::UNIT_EMPTY_TARGET_REFRESH_TICKS) == 0;
}

bool SimMatch::_uses_empty_target_rescan_cadence(std::int64_t player_count, bool legacy_contract) {
    return !legacy_contract && player_count >= 12;
}

UnitState* SimMatch::_current_or_new_target(UnitState& unit, std::int64_t aggro_sq) {
    const bool legacy = _uses_legacy_roster_rng_contract();
    const bool had_reference = unit.target_unit_id >= 0;

    UnitState* current = nullptr;
    std::int64_t current_x = 0;
    std::int64_t current_y = 0;
    if (had_reference) {
        UnitState* referenced = _find_unit_by_id(unit.target_unit_id);
        if (referenced != nullptr && referenced->hp > 0 && state.is_hostile(unit.owner_id, referenced->owner_id)) {
            const auto [tx, ty] = _tick_position_for_unit(referenced);
            if (FixedMath::dist_sq(unit.x, unit.y, tx, ty) <= aggro_sq) {
                current = referenced;
                current_x = tx;
                current_y = ty;
            }
        }
    }

    const std::int64_t refresh_key = legacy ? unit.id : _unit_navigation_identity_hash(unit);
    bool due = false;
    if (_uses_empty_target_rescan_cadence(static_cast<std::int64_t>(state.players.size()), legacy)) {
        due = _target_rescan_due(state.tick, refresh_key, current != nullptr, had_reference);
    } else {
        due = current == nullptr ||
              mod_non_negative(wrapping_add(state.tick, refresh_key), Balance::UNIT_CLOSEST_TARGET_REFRESH_TICKS) ==
                  0;
    }
    if (!due) {
        if (current == nullptr) {
            unit.target_unit_id = -1;
        }
        return current;
    }

    // The held target is the one to beat: a newcomer must score strictly
    // better, or equal with a smaller tie key.
    // The plot-inside mask of the unit's position, asked at most once per rescan.
    std::int64_t unit_mask = -1;
    TargetChoice choice;
    choice.unit = current;
    // The way to the choice as weighed (its point and blocker), while known.
    bool chosen_known = false;
    std::int64_t chosen_x = 0;
    std::int64_t chosen_y = 0;
    const BarricadeState* chosen_blocker = nullptr;
    // The actionable score: the distance to what the unit strikes first on the way.
    const auto weigh = [this, &unit](std::int64_t x, std::int64_t y, RouteQueryFacts& facts,
                                     const BarricadeState*& blocker) {
        blocker = _blocking_barricade_for_route(unit, x, y, facts);
        return blocker != nullptr ? FixedMath::dist_sq(unit.x, unit.y, blocker->x, blocker->y)
                                  : FixedMath::dist_sq(unit.x, unit.y, x, y);
    };
    if (current != nullptr) {
        RouteQueryFacts facts;
        choice.score = weigh(current_x, current_y, facts, chosen_blocker);
        unit_mask = facts.from_mask;
        chosen_known = true;
        chosen_x = current_x;
        chosen_y = current_y;
    } else {
        choice.score = aggro_sq + 1;
    }
    choice.tie_key = current != nullptr ? _unit_target_tie_key(current) : 0;

    const bool native = !legacy && !_native_index.without_maker && _consider_native_target_candidates(unit, choice);
    if (native) {
        chosen_known = false;
    } else {
        // The candidates in range are gathered first, each at its tick
        // position with its place in the walk; every test of the gathering is
        // a pure filter, so the walks below may order them differently.
        std::vector<TargetingScratch::UnitCandidate>& candidates = _targeting.unit_candidates;
        candidates.clear();
        // `hostile`: the walk gives only units of an owner hostile to the unit's.
        const auto gather_at = [this, &unit, &candidates, aggro_sq](std::uint32_t index, std::int64_t cx,
                                                                    std::int64_t cy, bool hostile) {
            const std::int64_t straight_sq = FixedMath::dist_sq(unit.x, unit.y, cx, cy);
            if (straight_sq > aggro_sq) {
                return;
            }
            const UnitState& candidate = state.units[index];
            if (candidate.hp <= 0 || (!hostile && !state.is_hostile(unit.owner_id, candidate.owner_id))) {
                return;
            }
            candidates.push_back(TargetingScratch::UnitCandidate{
                index, static_cast<std::uint32_t>(candidates.size()), cx, cy, straight_sq});
        };
        // Candidates' masks at their tick positions are kept for the tick
        // while the tagged walk answers (`masks`), else asked per rescan.
        std::vector<std::int64_t>* masks = nullptr;
        // Tagged already this tick (the towers ask first): taken as the full ask would.
        const UnitGroupRuns& runs = _targeting.team_runs;
        const bool tagged_now =
            runs.ready() && _targeting.team_runs_tick == state.tick && _tick_cache->unit_lists_current(state);
        if (const UnitGroupRuns* tagged = unit.owner_id < 0 ? nullptr
                                          : tagged_now      ? &runs
                                                            : _team_tagged_candidates()) {
            masks = &_targeting.candidate_plot_masks;
            // The grid's candidates less the unit's own side, in the grid's
            // order: the tags of this tick hold every other unit's team, and
            // an owner never changes, so each is hostile.
            tagged->visit_outside_group(_positions.spatial_buckets, unit.x, unit.y, Balance::UNIT_AGGRO_RANGE_MU,
                                        state.team_for_player(unit.owner_id),
                                        [&gather_at](std::uint32_t index, std::int64_t cx, std::int64_t cy) {
                                            gather_at(index, cx, cy, true);
                                        });
        } else {
            for (const std::uint32_t index :
                 _units_near_point(unit.x, unit.y, Balance::UNIT_AGGRO_RANGE_MU, unit.owner_id)) {
                if (index >= state.units.size()) {
                    continue;
                }
                const auto [cx, cy] = _tick_position_at(index);
                gather_at(index, cx, cy, false);
            }
        }
        // The choice is the least (score, tie key, place in the walk), the
        // held target placed before every candidate, so the order of scoring
        // changes nothing. The fair contract scores the nearest first, then
        // the rest in the walk's order: what the unit would strike first on a
        // way is the candidate or a barricade record, so a candidate farther
        // than the score to beat, with no barricade that near either, cannot
        // win, and its route rules go unasked. Only the fair contract keeps
        // every barricade of the tick standing through the unit phase (the
        // columns hold those standing); the legacy one asks every candidate.
        std::size_t first = 0;
        if (!legacy) {
            for (std::size_t k = 1; k < candidates.size(); ++k) {
                if (candidates[k].straight_sq < candidates[first].straight_sq) {
                    first = k;
                }
            }
        }
        std::int64_t chosen_place = -1;  // the held target's
        std::int64_t nearest_barricade_sq = -2;  // not yet asked
        const auto score_candidate = [&](const TargetingScratch::UnitCandidate& candidate) {
            if (!legacy && candidate.straight_sq > choice.score) {
                if (nearest_barricade_sq == -2) {
                    // A barricade as near as the score lies within its root
                    // across, and the score only falls: the columns that far
                    // answer for every later ask of the rescan.
                    const std::int64_t reach =
                        std::min(Balance::UNIT_AGGRO_RANGE_MU, FixedMath::isqrt(choice.score) + 1);
                    nearest_barricade_sq = _nearest_standing_barricade_sq(unit.x, unit.y, reach);
                }
                if (nearest_barricade_sq > choice.score) {
                    return;
                }
            }
            // In the tagged walk the position is the candidate's tick
            // position, still for the tick: the explicit step's answer is kept for it.
            const std::uint32_t index = candidate.index;
            RouteQueryFacts facts;
            facts.from_mask = unit_mask;
            if (masks != nullptr && index < masks->size()) {
                facts.target = RouteQueryFacts::Target::UNIT;
                facts.target_index = index;
                facts.target_mask = (*masks)[index];
            }
            const BarricadeState* blocker = nullptr;
            const std::int64_t score = weigh(candidate.x, candidate.y, facts, blocker);
            unit_mask = facts.from_mask;
            if (facts.target == RouteQueryFacts::Target::UNIT) {
                (*masks)[index] = facts.target_mask;
            }
            if (score > choice.score) {
                return;
            }
            const std::int64_t tie_key = _unit_target_tie_key_at(index);
            const auto place = static_cast<std::int64_t>(candidate.place);
            if (choice.unit == nullptr || score < choice.score ||
                (score == choice.score && (tie_key < choice.tie_key || (tie_key == choice.tie_key && place < chosen_place)))) {
                choice.unit = &state.units[index];
                choice.score = score;
                choice.tie_key = tie_key;
                chosen_place = place;
                chosen_known = true;
                chosen_x = candidate.x;
                chosen_y = candidate.y;
                chosen_blocker = blocker;
            }
        };
        if (!candidates.empty()) {
            score_candidate(candidates[first]);
        }
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if (k != first) {
                score_candidate(candidates[k]);
            }
        }
    }

    unit.target_unit_id = choice.unit != nullptr ? choice.unit->id : -1;
    if (choice.unit != nullptr && chosen_known && !legacy) {
        _keep_chosen_route(unit, chosen_x, chosen_y, chosen_blocker);
    }
    return choice.unit;
}

void SimMatch::TargetChoice::consider(UnitState& candidate, std::int64_t candidate_score,
                                      std::int64_t candidate_tie_key) {
    if (candidate_score < score || unit == nullptr ||
        (candidate_score == score && candidate_tie_key < tie_key)) {
        unit = &candidate;
        score = candidate_score;
        tie_key = candidate_tie_key;
    }
}

bool SimMatch::_consider_native_target_candidates(const UnitState& unit, TargetChoice& choice) {
    std::span<const std::int32_t> pairs;
    if (!_native_route_candidate_pairs(unit, pairs) || pairs.size() % 2 != 0) {
        return false;
    }
    _targeting.native_target_pairs.assign(pairs.begin(), pairs.end());
    _record_performance_count(PERF_TARGET_NATIVE_RESCANS);
    _record_performance_count(PERF_TARGET_NATIVE_CANDIDATES, static_cast<std::int64_t>(_targeting.native_target_pairs.size() / 2));

    const std::int64_t unit_index = _unit_index_of(&unit);
    std::int64_t unit_mask = unit_index >= 0 ? _native_recorded_plot_mask(static_cast<std::size_t>(unit_index)) : -1;
    bool unit_mask_known = unit_mask >= 0;
    for (std::size_t k = 0; k + 1 < _targeting.native_target_pairs.size(); k += 2) {
        const std::int32_t candidate_index = _targeting.native_target_pairs[k];
        const std::int32_t record = _targeting.native_target_pairs[k + 1];
        if (candidate_index < 0 || static_cast<std::size_t>(candidate_index) >= state.units.size()) {
            continue;
        }
        const auto at = static_cast<std::size_t>(candidate_index);
        UnitState& candidate = state.units[at];
        if (candidate.hp <= 0 || !state.is_hostile(unit.owner_id, candidate.owner_id)) {
            continue;
        }
        std::pair<std::int64_t, std::int64_t> position;
        if (!_native_recorded_position(at, position)) {
            position = _tick_position_at(at);
        }
        const auto [cx, cy] = position;
        std::int64_t score = FixedMath::dist_sq(unit.x, unit.y, cx, cy);
        // Fetched per pair: a route query of the scoring may rebuild the data.
        const RouteBarricadeData& data = _native_route_barricade_data(unit.owner_id);
        if (record >= 0 && static_cast<std::size_t>(record) < data.records.size()) {
            _record_performance_count(PERF_TARGET_NATIVE_BARRICADE_BLOCKERS);
            const BarricadeState* blocker = _route_barricade_record(data, static_cast<std::size_t>(record));
            score = blocker != nullptr && blocker->hp > 0 ? FixedMath::dist_sq(unit.x, unit.y, blocker->x, blocker->y)
                                                          : _actionable_route_score_sq_to_point(unit, cx, cy);
        } else if (record == -1) {
            // No barricade on the way: only a sealed plateau boundary can still bar it.
            if (!unit_mask_known) {
                unit_mask = _plot_inside_mask_for_position(unit.x, unit.y);
                unit_mask_known = true;
            }
            std::int64_t candidate_mask = _native_recorded_plot_mask(at);
            if (candidate_mask < 0) {
                candidate_mask = _plot_inside_mask_for_position(cx, cy);
            }
            if (candidate_mask != unit_mask) {
                _record_performance_count(PERF_TARGET_NATIVE_PLATEAU_CROSSINGS);
                if (const BarricadeState* seal = _sealed_plot_gate_for_crossing(unit, cx, cy, unit_mask, candidate_mask)) {
                    score = FixedMath::dist_sq(unit.x, unit.y, seal->x, seal->y);
                }
            }
        } else {
            score = _actionable_route_score_sq_to_point(unit, cx, cy);
        }
        if (score > choice.score) {
            continue;
        }
        choice.consider(candidate, score, _unit_target_tie_key_at(at));
    }
    return true;
}

// ---------------------------------------------------------------- route scores

std::int64_t SimMatch::_route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y) {
    RouteQueryFacts facts;
    return _route_score_sq_to_point(unit, x, y, facts);
}

std::int64_t SimMatch::_route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y,
                                                RouteQueryFacts& facts) {
    const BarricadeState* blocker = _blocking_barricade_for_route(unit, x, y, facts);
    if (blocker == nullptr) {
        return FixedMath::dist_sq(unit.x, unit.y, x, y);
    }
    return _detoured_route_score_sq(unit, x, y, *blocker);
}

std::int64_t SimMatch::_detoured_route_score_sq(const UnitState& unit, std::int64_t x, std::int64_t y,
                                                const BarricadeState& blocker) {
    const auto [wx, wy] =
        _detour_waypoint_around_blocker(unit.owner_id, unit.x, unit.y, x, y, blocker, _detour_unit_key(unit));
    const std::int64_t cost = FixedMath::dist(unit.x, unit.y, wx, wy) + FixedMath::dist(wx, wy, x, y);
    // Only positions far outside any map could square past the 64-bit range; they score as unreachable.
    return cost > LARGEST_SQUARABLE ? std::numeric_limits<std::int64_t>::max() : cost * cost;
}

std::int64_t SimMatch::_detoured_route_score_floor_sq(const UnitState& unit, std::int64_t x, std::int64_t y) {
    // Each leg's length is floored, so the two legs fall short of the real way
    // by less than 2, and the real way is no shorter than the straight line.
    const std::int64_t straight = FixedMath::dist(unit.x, unit.y, x, y);
    const std::int64_t floor = straight > 1 ? straight - 1 : 0;
    return floor > LARGEST_SQUARABLE ? std::numeric_limits<std::int64_t>::max() : floor * floor;
}

std::int64_t SimMatch::_detoured_route_score_ceiling_sq(const UnitState& unit, std::int64_t x, std::int64_t y,
                                                        const BarricadeState& blocker) const {
    // The waypoint is the blocker moved by the clearance across the way,
    // scaled by the way's length over its floored root (so by less than
    // clearance + clearance / root), then clamped into the map: with the
    // blocker on the map that only draws it nearer. Each floored leg is then
    // within one of the real leg, itself within that offset of the way through the blocker.
    constexpr std::int64_t EXACT = std::int64_t{1} << 30;
    const auto exact = [](std::int64_t v) { return v > -EXACT && v < EXACT; };
    const auto [map_w, map_h] = _map_size_mu();
    if (!exact(unit.x) || !exact(unit.y) || !exact(x) || !exact(y) || blocker.x < 0 || blocker.y < 0 ||
        blocker.x > map_w || blocker.y > map_h || !exact(blocker.x) || !exact(blocker.y)) {
        return -1;
    }
    const std::int64_t root = std::max<std::int64_t>(1, FixedMath::dist(unit.x, unit.y, x, y));
    const std::int64_t offset = PATH_DETOUR_CLEARANCE_MU + PATH_DETOUR_CLEARANCE_MU / root + 1;
    const std::int64_t cost =
        FixedMath::dist(unit.x, unit.y, blocker.x, blocker.y) + FixedMath::dist(blocker.x, blocker.y, x, y) + 2 * offset + 2;
    return cost > LARGEST_SQUARABLE ? -1 : cost * cost;
}

std::int64_t SimMatch::_actionable_route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y) {
    RouteQueryFacts facts;
    return _actionable_route_score_sq_to_point(unit, x, y, facts);
}

std::int64_t SimMatch::_actionable_route_score_sq_to_point(const UnitState& unit, std::int64_t x, std::int64_t y,
                                                           RouteQueryFacts& facts) {
    if (const BarricadeState* blocker = _blocking_barricade_for_route(unit, x, y, facts)) {
        return FixedMath::dist_sq(unit.x, unit.y, blocker->x, blocker->y);
    }
    return FixedMath::dist_sq(unit.x, unit.y, x, y);
}

// ---------------------------------------------------------------- enemy structures

SimMatch::StructureRef SimMatch::_nearest_enemy_structure(const UnitState& unit) {
    const std::int64_t owner = unit.owner_id;
    _targeting.structure_candidates.clear();

    // Gather first, score after: scoring asks the route rules, which may
    // refill the shared fallback lists this walk would otherwise read from.
    // What changes within a tick (hp, a fallen garage) is tested per call; the
    // sight answers, fixed for the picture, come from the owner's gathered list.
    const auto take_if_standing = [this](std::uint32_t index) {
        BarricadeState& structure = state.barricades[index];
        if (structure.hp <= 0) {
            return;
        }
        if (structure.is_tower()) {
            // Towers become targets only once their garage has fallen.
            const BaseState* garage = state.get_base(structure.player_id);
            if (garage != nullptr && !garage->destroyed) {
                return;
            }
        }
        _targeting.structure_candidates.push_back(TargetingScratch::StructureCandidate{StructureRef::of(&structure), 0, false});
    };
    // A list gathered in this picture is read without a call while the structure lists still match it.
    const std::vector<std::uint32_t>* seen_structures = nullptr;
    if (const auto slot = static_cast<std::uint64_t>(owner); slot < _targeting.seen_structures.size() &&
                                                             _targeting.seen_structures[slot].ready &&
                                                             _tick_cache->structure_lists_current(state)) {
        seen_structures = &_targeting.seen_structures[slot].indices;
    } else {
        seen_structures = _seen_hostile_structures(owner);
    }
    if (seen_structures != nullptr) {
        for (const std::uint32_t index : *seen_structures) {
            take_if_standing(index);
        }
    } else {
        for (const std::uint32_t index : _cached_enemy_barricades_for_player(owner)) {
            if (index < state.barricades.size() && _structure_visible_to_player(owner, index)) {
                take_if_standing(index);
            }
        }
    }
    // The picture's sight answers stand until its refresh: the garages an
    // owner sees are asked once per picture (an owner outside the picture
    // asks the live answers every time).
    const auto consider_garage = [this, owner](BaseState& garage) {
        if (garage.destroyed || !state.is_hostile(owner, garage.player_id)) {
            return;
        }
        if (_cached_base_protected(garage.player_id) && !_base_has_open_gate(garage.player_id)) {
            return;
        }
        _targeting.structure_candidates.push_back(TargetingScratch::StructureCandidate{StructureRef::of(&garage), 0, false});
    };
    // Asked already in this picture: the list is read without a call.
    TargetingScratch::SeenGarages* seen = nullptr;
    if (const auto slot = static_cast<std::uint64_t>(owner); slot < _targeting.seen_garages.size() &&
                                                             _targeting.seen_garages[slot].ready &&
                                                             _targeting.seen_garages[slot].garage_count == state.bases.size()) {
        seen = &_targeting.seen_garages[slot];
        for (const TargetingScratch::SeenGarage& known : seen->garages) {
            const BaseState& garage = state.bases[known.index];
            if (garage.x != known.x || garage.y != known.y) {
                seen = nullptr;  // a garage found elsewhere: the list is asked again
                break;
            }
        }
    }
    if (seen == nullptr) {
        seen = _seen_garages(owner);
    }
    if (seen != nullptr) {
        for (const TargetingScratch::SeenGarage& known : seen->garages) {
            consider_garage(state.bases[known.index]);
        }
    } else {
        for (BaseState& garage : state.bases) {
            if (!garage.destroyed && state.is_hostile(owner, garage.player_id) &&
                _point_visible_to_player(owner, garage.x, garage.y)) {
                consider_garage(garage);
            }
        }
    }
    if (_targeting.structure_candidates.empty()) {
        return {};
    }
    if (!_uses_legacy_roster_rng_contract() && _targeting.structure_candidates.size() == 1) {
        // One way is in every draw whatever its score, and under the fair
        // contract its route rules answer alike asked or not: it is the choice.
        return _targeting.structure_candidates.front().structure;
    }

    // The tolerance widens the squared score, so farther structures need a
    // proportionally smaller lead in distance to join the draw.
    const auto draw_limit = [](std::int64_t smallest) {
        return wrapping_add(smallest, ATTACK_TARGET_RANDOM_SCORE_SQ) < smallest
                   ? std::numeric_limits<std::int64_t>::max()
                   : smallest + ATTACK_TARGET_RANDOM_SCORE_SQ;
    };
    // A way's score is never below the floor of a detour to its point (an
    // open way scores the squared straight line). The ways are scored from
    // the lowest floor up; a floor beyond the limit of the smallest score so
    // far is beyond the final limit too (the smallest only falls), so that
    // way and every one left leave the draw unscored, their route rules
    // unasked. Each score is a pure function of the unit and the structure,
    // so the order in which they are taken changes nothing. Under the legacy
    // contract a barricade may fall between two draws of a tick, and a seal
    // ask is answered as first asked in the tick: there every way is asked.
    const bool prune = !_uses_legacy_roster_rng_contract();
    std::vector<TargetingScratch::StructureCandidate>& candidates = _targeting.structure_candidates;
    for (TargetingScratch::StructureCandidate& candidate : candidates) {
        candidate.score_sq = _detoured_route_score_floor_sq(unit, candidate.structure.x(), candidate.structure.y());
        candidate.scored = false;
    }
    // The smallest final score so far (valid once `any_scored`).
    std::int64_t smallest = 0;
    bool any_scored = false;
    // The plot-inside mask of the unit's position, asked at most once.
    std::int64_t unit_mask = -1;
    for (;;) {
        TargetingScratch::StructureCandidate* next = nullptr;
        for (TargetingScratch::StructureCandidate& candidate : candidates) {
            if (!candidate.scored && (next == nullptr || candidate.score_sq < next->score_sq)) {
                next = &candidate;
            }
        }
        if (next == nullptr) {
            break;
        }
        if (prune && any_scored && draw_limit(smallest) != std::numeric_limits<std::int64_t>::max() &&
            next->score_sq > draw_limit(smallest)) {
            // This floor and every one left lie beyond the draw.
            for (TargetingScratch::StructureCandidate& candidate : candidates) {
                if (!candidate.scored) {
                    candidate.score_sq = std::numeric_limits<std::int64_t>::max();
                    candidate.scored = true;
                }
            }
            break;
        }
        TargetingScratch::StructureCandidate& candidate = *next;
        // A structure stands still: its explicit-step answer and mask are kept for the tick.
        RouteQueryFacts facts;
        facts.from_mask = unit_mask;
        if (candidate.structure.barricade != nullptr) {
            facts.target = RouteQueryFacts::Target::BARRICADE;
            facts.target_index = static_cast<std::uint32_t>(candidate.structure.barricade - state.barricades.data());
        } else {
            facts.target = RouteQueryFacts::Target::GARAGE;
            facts.target_index = static_cast<std::uint32_t>(candidate.structure.garage - state.bases.data());
        }
        const std::int64_t x = candidate.structure.x();
        const std::int64_t y = candidate.structure.y();
        const BarricadeState* blocker = _blocking_barricade_for_route(unit, x, y, facts);
        unit_mask = facts.from_mask;
        if (blocker != nullptr && prune && !any_scored) {
            // The first way to score is a detour: when every other way's floor
            // lies beyond the draw even of the detour's ceiling, the draw is
            // this way alone, whatever the detour's exact score.
            const std::int64_t ceiling = _detoured_route_score_ceiling_sq(unit, x, y, *blocker);
            if (ceiling >= 0 && draw_limit(ceiling) != std::numeric_limits<std::int64_t>::max()) {
                const std::int64_t limit = draw_limit(ceiling);
                bool alone = true;
                for (const TargetingScratch::StructureCandidate& other : candidates) {
                    alone = alone && (&other == &candidate || other.score_sq > limit);
                }
                if (alone) {
                    return candidate.structure;
                }
            }
        }
        candidate.score_sq = blocker == nullptr ? FixedMath::dist_sq(unit.x, unit.y, x, y)
                                                : _detoured_route_score_sq(unit, x, y, *blocker);
        candidate.scored = true;
        smallest = any_scored ? std::min(smallest, candidate.score_sq) : candidate.score_sq;
        any_scored = true;
    }

    const std::int64_t limit = draw_limit(smallest);
    const TargetingScratch::StructureCandidate* winner = nullptr;
    std::int64_t winner_pick = 0;
    std::int64_t winner_sort_key = 0;
    for (const TargetingScratch::StructureCandidate& candidate : _targeting.structure_candidates) {
        if (candidate.score_sq > limit) {
            continue;
        }
        const std::int64_t pick = _unit_variation_hash(unit, VariationKeys::SALT_STRUCTURE_DRAW,
                                                       _structure_variation_key(candidate.structure));
        const std::int64_t sort_key = _structure_sort_key(candidate.structure);
        if (winner == nullptr || pick < winner_pick || (pick == winner_pick && sort_key < winner_sort_key)) {
            winner = &candidate;
            winner_pick = pick;
            winner_sort_key = sort_key;
        }
    }
    return winner != nullptr ? winner->structure : StructureRef{};
}

const std::vector<std::uint32_t>* SimMatch::_seen_hostile_structures(std::int64_t owner) {
    const TickUnitCache& cache = *_tick_cache;
    if (!cache.covers(owner) || !cache.structure_lists_current(state)) {
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(owner);
    if (_targeting.seen_structures.size() <= slot) {
        _targeting.seen_structures.resize(slot + 1);
    }
    TargetingScratch::SeenStructures& seen = _targeting.seen_structures[slot];
    if (!seen.ready) {
        seen.indices.clear();
        for (const std::uint32_t index : cache.hostile_structures(owner)) {
            if (index < state.barricades.size() && _structure_visible_to_player(owner, index)) {
                seen.indices.push_back(index);
            }
        }
        seen.ready = true;
    }
    return &seen.indices;
}

TargetingScratch::SeenGarages* SimMatch::_seen_garages(std::int64_t owner) {
    if (!_tick_cache->covers(owner)) {
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(owner);
    if (_targeting.seen_garages.size() <= slot) {
        _targeting.seen_garages.resize(slot + 1);
    }
    TargetingScratch::SeenGarages& seen = _targeting.seen_garages[slot];
    bool current = seen.ready && seen.garage_count == state.bases.size();
    for (std::size_t k = 0; current && k < seen.garages.size(); ++k) {
        const BaseState& garage = state.bases[seen.garages[k].index];
        current = garage.x == seen.garages[k].x && garage.y == seen.garages[k].y;
    }
    if (!current) {
        seen.garages.clear();
        for (std::size_t g = 0; g < state.bases.size(); ++g) {
            const BaseState& garage = state.bases[g];
            if (_point_visible_to_player(owner, garage.x, garage.y)) {
                seen.garages.push_back(TargetingScratch::SeenGarage{static_cast<std::uint32_t>(g), garage.x, garage.y});
            }
        }
        seen.garage_count = state.bases.size();
        seen.ready = true;
    }
    return &seen;
}

void SimMatch::_reset_targeting_tick_memos(bool positions_only) {
    for (TargetingScratch::PlacedThreats& placed : _targeting.home_threats) {
        placed.ready = false;
    }
    // Called with `positions_only` as the positions are about to be prepared.
    _targeting.positions_tick = positions_only ? state.tick : -1;
    _targeting.team_runs_tried = false;
    _targeting.team_runs.clear();
    _targeting.candidate_plot_masks.clear();
    if (positions_only) {
        return;
    }
    for (TargetingScratch::SeenStructures& seen : _targeting.seen_structures) {
        seen.ready = false;
    }
    for (TargetingScratch::SeenGarages& seen : _targeting.seen_garages) {
        seen.ready = false;
    }
    for (TargetingScratch::LiveGates& gates : _targeting.live_gates) {
        gates.tick = -1;
    }
}

bool SimMatch::_prepared_positions_hold() const {
    // Within a tick units only join the end of the list until deaths are
    // resolved, which forgets the picture's unit lists: until then every
    // prepared index still names the unit it was prepared for (the tagging
    // checks the ids besides).
    return !_uses_legacy_roster_rng_contract() && _targeting.positions_tick == state.tick &&
           _tick_cache->unit_lists_current(state) && _positions.unit_ids.size() <= state.units.size() &&
           _positions.unit_positions.size() == _positions.unit_ids.size() &&
           _positions.unit_has_position.size() == _positions.unit_ids.size();
}

SimMatch::StructureRef SimMatch::_wave_objective_structure(UnitState& unit) {
    const std::int64_t objective = unit.auto_objective_player_id;
    if (objective < 0) {
        return {};
    }
    BaseState* garage = state.get_base(objective);
    if (garage == nullptr || garage->destroyed || !state.is_hostile(unit.owner_id, objective)) {
        unit.attack_group_id = -1;
        unit.auto_objective_player_id = -1;
        unit.auto_objective_gate = -1;
        return {};
    }
    if (unit.auto_objective_gate >= 0) {
        if (BarricadeState* gate = _live_gate_barricade(objective, unit.auto_objective_gate)) {
            return StructureRef::of(gate);
        }
    }
    return StructureRef::of(garage);
}

// ---------------------------------------------------------------- gates

const BarricadeState* SimMatch::_live_gate_barricade(std::int64_t pid, std::int64_t gate) const {
    if (gate < 0 || gate >= Balance::BARRICADE_SLOTS) {
        return nullptr;
    }
    // While the picture's lists stand, the owner's first live barricade of
    // each gate is found in one walk per picture. A structure only falls
    // within a tick (a raised one changes the list): a kept one still
    // standing is still the first, and a gate found empty stays empty.
    const TickUnitCache& cache = *_tick_cache;
    if (!_uses_legacy_roster_rng_contract() && cache.covers(pid) && cache.structure_lists_current(state)) {
        const auto slot = static_cast<std::size_t>(pid);
        if (_targeting.live_gates.size() <= slot) {
            _targeting.live_gates.resize(slot + 1);
        }
        TargetingScratch::LiveGates& gates = _targeting.live_gates[slot];
        if (gates.tick != state.tick || gates.structure_count != state.barricades.size() ||
            gates.structure_data != state.barricades.data()) {
            gates.tick = state.tick;
            gates.structure_count = state.barricades.size();
            gates.structure_data = state.barricades.data();
            std::fill(std::begin(gates.first), std::end(gates.first), -1);
            for (const std::uint32_t index : cache.own_structures(pid)) {
                if (index >= state.barricades.size()) {
                    continue;
                }
                const BarricadeState& structure = state.barricades[index];
                if (structure.hp > 0 && structure.is_barricade() && structure.slot >= 0 &&
                    structure.slot < Balance::BARRICADE_SLOTS &&
                    gates.first[static_cast<std::size_t>(structure.slot)] < 0) {
                    gates.first[static_cast<std::size_t>(structure.slot)] = index;
                }
            }
        }
        const std::int64_t kept = gates.first[static_cast<std::size_t>(gate)];
        if (kept < 0) {
            return nullptr;
        }
        if (state.barricades[static_cast<std::size_t>(kept)].hp > 0) {
            return &state.barricades[static_cast<std::size_t>(kept)];
        }
        // The kept one has fallen: the walk finds the next, if any.
        gates.tick = -1;
    }
    for (const std::uint32_t index : _cached_barricades_for_player(pid)) {
        if (index >= state.barricades.size()) {
            continue;
        }
        const BarricadeState& structure = state.barricades[index];
        if (structure.hp > 0 && structure.is_barricade() && structure.slot == gate) {
            return &structure;
        }
    }
    return nullptr;
}

BarricadeState* SimMatch::_live_gate_barricade(std::int64_t pid, std::int64_t gate) {
    return const_cast<BarricadeState*>(std::as_const(*this)._live_gate_barricade(pid, gate));
}

bool SimMatch::_base_has_open_gate(std::int64_t pid) const {
    // One walk of the list: a bit per gate held by a living barricade.
    unsigned closed = 0;
    for (const std::uint32_t index : _cached_barricades_for_player(pid)) {
        if (index >= state.barricades.size()) {
            continue;
        }
        const BarricadeState& structure = state.barricades[index];
        if (structure.hp > 0 && structure.is_barricade() && structure.slot >= 0 &&
            structure.slot < Balance::BARRICADE_SLOTS) {
            closed |= 1u << static_cast<unsigned>(structure.slot);
        }
    }
    constexpr unsigned ALL_GATES = (1u << static_cast<unsigned>(Balance::BARRICADE_SLOTS)) - 1u;
    return closed != ALL_GATES;
}

BarricadeState* SimMatch::_nearest_barricade_for_player(std::int64_t pid, const UnitState& unit) {
    BarricadeState* best = nullptr;
    std::int64_t best_sq = 0;
    for (const std::uint32_t index : _cached_barricades_for_player(pid)) {
        if (index >= state.barricades.size()) {
            continue;
        }
        BarricadeState& structure = state.barricades[index];
        if (structure.hp <= 0 || !structure.is_barricade()) {
            continue;
        }
        const std::int64_t d = FixedMath::dist_sq(unit.x, unit.y, structure.x, structure.y);
        if (best == nullptr || d < best_sq) {
            best = &structure;
            best_sq = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------- approach points

std::pair<std::int64_t, std::int64_t> SimMatch::_autonomous_structure_route_target(
    const UnitState& unit, const StructureRef& structure) const {
    std::int64_t range = _attack_range_for_unit(unit);
    if (structure.is_garage()) {
        range += Balance::BASE_ATTACK_FOOTPRINT_RADIUS_MU;
    }
    const std::int64_t largest =
        std::min(Balance::ATTACK_PATH_VARIATION_MU, std::max<std::int64_t>(0, range - Balance::ATTACK_APPROACH_MARGIN_MU));
    return _biased_target_point(unit, structure.x(), structure.y(), _structure_variation_key(structure), largest);
}

std::pair<std::int64_t, std::int64_t> SimMatch::_autonomous_explore_route_target(const UnitState& unit,
                                                                                 std::int64_t x,
                                                                                 std::int64_t y) const {
    return _biased_target_point(unit, x, y, _point_variation_key(x, y), Balance::ATTACK_PATH_VARIATION_MU);
}

std::pair<std::int64_t, std::int64_t> SimMatch::_biased_target_point(const UnitState& unit, std::int64_t centre_x,
                                                                     std::int64_t centre_y, std::int64_t key,
                                                                     std::int64_t largest_radius) const {
    if (largest_radius <= 0) {
        return {centre_x, centre_y};
    }
    const std::int64_t h = _unit_variation_hash(unit, VariationKeys::SALT_APPROACH_POINT, key);
    const MuOffset ring = SPAWN_OFFSETS[static_cast<std::size_t>(h % 8)];
    std::int64_t offset_x = ring.x;
    std::int64_t offset_y = ring.y;
    if (!_uses_legacy_roster_rng_contract()) {
        std::tie(offset_x, offset_y) = _orient_local_offset_for_player(unit.owner_id, offset_x, offset_y);
    }
    const std::int64_t smallest = std::max<std::int64_t>(0, largest_radius / 3);
    const std::int64_t radius = smallest + (h / 11) % std::max<std::int64_t>(1, largest_radius - smallest + 1);
    const auto [map_width, map_height] = _map_size_mu();
    const std::int64_t x = centre_x + FixedMath::div_toward_zero(offset_x * radius, SPAWN_OFFSET_RADIUS_MU);
    const std::int64_t y = centre_y + FixedMath::div_toward_zero(offset_y * radius, SPAWN_OFFSET_RADIUS_MU);
    return {std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(0, map_width)),
            std::clamp<std::int64_t>(y, 0, std::max<std::int64_t>(0, map_height))};
}

// ---------------------------------------------------------------- structure keys

std::int64_t SimMatch::_structure_sort_key(const BarricadeState& structure) {
    if (!structure.is_barricade() && !structure.is_tower()) {
        return STRUCTURE_SORT_KEY_NONE;
    }
    return STRUCTURE_SORT_BASE + structure.player_id * STRUCTURE_SORT_PLAYER_STRIDE + structure.slot;
}

std::int64_t SimMatch::_structure_sort_key(const BaseState& garage) { return garage.player_id; }

std::int64_t SimMatch::_structure_sort_key(const StructureRef& structure) {
    if (structure.barricade != nullptr) {
        return _structure_sort_key(*structure.barricade);
    }
    if (structure.garage != nullptr) {
        return _structure_sort_key(*structure.garage);
    }
    return STRUCTURE_SORT_KEY_NONE;
}

// ---------------------------------------------------------------- variation keys of this match

std::int64_t SimMatch::_unit_variation_hash(const UnitState& unit, std::int64_t salt, std::int64_t key) const {
    const bool legacy = _uses_legacy_roster_rng_contract();
    const std::int64_t identity = legacy ? 0 : _unit_navigation_identity_hash(unit);
    return VariationKeys::unit_variation_hash(legacy, state.config.rng_seed, unit, identity, salt, key);
}

std::int64_t SimMatch::_point_variation_key(std::int64_t x, std::int64_t y) const {
    const bool legacy = _uses_legacy_roster_rng_contract();
    if (legacy) {
        // The legacy key never reflects the point, so the map size is not needed.
        return VariationKeys::point_variation_key(true, {0, 0}, {x, y});
    }
    const auto [width, height] = _map_size_mu();
    return VariationKeys::point_variation_key(false, {width, height}, {x, y});
}

std::int64_t SimMatch::_structure_variation_key(const BarricadeState& structure) const {
    return VariationKeys::structure_variation_key(_uses_legacy_roster_rng_contract(), structure);
}

std::int64_t SimMatch::_structure_variation_key(const BaseState& garage) const {
    return VariationKeys::structure_variation_key(_uses_legacy_roster_rng_contract(), garage);
}

std::int64_t SimMatch::_structure_variation_key(const StructureRef& structure) const {
    if (structure.barricade != nullptr) {
        return _structure_variation_key(*structure.barricade);
    }
    if (structure.garage != nullptr) {
        return _structure_variation_key(*structure.garage);
    }
    return 0;
}

std::pair<std::int64_t, std::int64_t> SimMatch::_reflection_neutral_side(std::int64_t forward_x,
                                                                         std::int64_t forward_y) {
    const VariationKeys::Vec2 side = VariationKeys::reflection_neutral_side(VariationKeys::Vec2{forward_x, forward_y});
    return {side.x, side.y};
}

std::pair<std::int64_t, std::int64_t> SimMatch::_reflection_neutral_spawn_anchor(const BasePackageConfig& package,
                                                                                std::int64_t anchor_index) {
    const VariationKeys::Vec2 anchor = VariationKeys::reflection_neutral_spawn_anchor(package, anchor_index);
    return {anchor.x, anchor.y};
}

std::pair<std::int64_t, std::int64_t> SimMatch::_orient_local_offset_for_player(std::int64_t pid, std::int64_t side,
                                                                                std::int64_t forward) const {
    const VariationKeys::Vec2 oriented = VariationKeys::orient_local_offset_for_player(
        _match_base_package(pid), VariationKeys::Vec2{side, forward});
    return {oriented.x, oriented.y};
}

}  // namespace qv
