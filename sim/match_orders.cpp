// Player orders, the super defender and home defence: the rungs of the unit
// ladder that need no target acquisition.
//
// An order lasts until its goal is reached (a move) or its target is gone (an
// attack); the super guards its owner's garage on a short leash until it
// expires; home defence sends autonomous units at intruders near the garage.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/commands.hpp"
#include "sim/fixed_math.hpp"
#include "sim/event_text.hpp"
#include "sim/match.hpp"
#include "sim/tick_unit_cache.hpp"

namespace qv {

// ---------------------------------------------------------------- player orders

void SimMatch::_execute_unit_order(UnitState& u, std::int64_t dmg, std::int64_t speed) {
    if (u.has_attack_order()) {
        const std::string& kind = u.order_target_kind;
        const auto hostile_garage = [this, &u](std::int64_t pid) -> BaseState* {
            BaseState* garage = state.get_base(pid);
            if (garage != nullptr && !garage->destroyed && state.is_hostile(u.owner_id, garage->player_id)) {
                return garage;
            }
            return nullptr;
        };
        if (kind == SimCommand::TARGET_KIND_UNIT) {
            UnitState* target = _find_unit_by_id(u.order_target_id);
            if (target != nullptr && target->hp > 0 && state.is_hostile(u.owner_id, target->owner_id)) {
                _move_or_attack_unit(u, *target, dmg, speed);
                return;
            }
        } else if (kind == SimCommand::TARGET_KIND_BARRICADE || kind == SimCommand::TARGET_KIND_TOWER) {
            BarricadeState* structure = _find_barricade_by_id(u.order_target_id);
            if (structure != nullptr && structure->hp > 0 && state.is_hostile(u.owner_id, structure->player_id)) {
                _move_or_attack_structure(u, StructureRef::of(structure), dmg, speed);
                return;
            }
            // A fallen gate opens the way to the garage behind it; a fallen tower guards nothing.
            if (kind == SimCommand::TARGET_KIND_BARRICADE) {
                if (BaseState* garage = hostile_garage(u.order_target_player_id)) {
                    _move_or_attack_structure(u, StructureRef::of(garage), dmg, speed);
                    return;
                }
            }
        } else if (kind == SimCommand::TARGET_KIND_BASE) {
            if (BaseState* garage = hostile_garage(u.order_target_player_id)) {
                _move_or_attack_structure(u, StructureRef::of(garage), dmg, speed);
                return;
            }
        }
        // Target gone, turned friendly or of no known kind: the order ends quietly.
        _finish_unit_order(u);
        return;
    }

    // A move: a hostile barricade across the way is fought through, the order kept.
    if (BarricadeState* blocker = _blocking_barricade_for_route(u, u.order_x, u.order_y)) {
        _move_or_attack_structure(u, StructureRef::of(blocker), dmg, speed);
        return;
    }
    _move_to_order(u, speed);
}

void SimMatch::_finish_unit_order(UnitState& u) {
    u.has_move_order = false;
    u.order_kind = UnitState::ORDER_KIND_MOVE;
    u.order_target_kind.clear();
    u.order_target_id = -1;
    u.order_target_player_id = -1;
    u.target_unit_id = -1;
    // The order point stays: it shows where the unit was last sent.

    const PlayerState* owner = state.get_player(u.owner_id);
    if (owner == nullptr || owner->is_manual()) {
        // A manual unit stands where its order left it.
        u.manual_control_until_tick = 0;
        return;
    }
    // Autonomous modes hand the unit back to the wave cycle; semi-auto idles first.
    u.attack_wave_released = false;
    u.attack_group_id = -1;
    u.auto_objective_player_id = -1;
    u.auto_objective_gate = -1;
    u.manual_control_until_tick = owner->is_semi_auto() ? state.tick + SEMI_AUTO_IDLE_HOLD_TICKS : 0;
}

// ---------------------------------------------------------------- the super defender

void SimMatch::_tick_super_defender(UnitState& u, std::int64_t dmg, std::int64_t speed) {
    u.has_move_order = false;

    if (u.super_expire_tick > 0 && state.tick >= u.super_expire_tick) {
        // Death resolution after the unit pass removes it, crediting nobody.
        u.hp = 0;
        u.last_hit_by_pid = -1;
        state.log_event(EventText("super_expired").add("id", u.id).add("owner", u.owner_id).text());
        return;
    }

    const BaseState* garage = state.get_base(u.owner_id);
    if (garage == nullptr || garage->destroyed) {
        u.target_unit_id = -1;
        return;
    }

    const std::int64_t d = FixedMath::dist(u.x, u.y, garage->x, garage->y);
    if (d > Balance::SUPER_BASE_LEASH_RADIUS_MU) {
        // Off the leash it only walks home, whatever stands beside it.
        u.target_unit_id = -1;
        _step_toward(u, garage->x, garage->y, speed, d);
        return;
    }

    if (UnitState* enemy = _nearest_enemy_unit_near_base(u, *garage, Balance::SUPER_BASE_GUARD_RADIUS_MU)) {
        _move_or_attack_unit(u, *enemy, dmg, speed);
        return;
    }

    u.target_unit_id = -1;
    if (d > Balance::SUPER_BASE_RETURN_RADIUS_MU) {
        _step_toward(u, garage->x, garage->y, speed, d);
    }
}

UnitState* SimMatch::_nearest_enemy_unit_near_base(UnitState& u, const BaseState& garage, std::int64_t radius) {
    const std::int64_t radius_sq = radius * radius;
    UnitState* best = nullptr;
    std::int64_t best_dist_sq = 0;
    std::int64_t best_key = 0;
    for (const std::uint32_t index : _units_near_point(garage.x, garage.y, radius)) {
        if (index >= state.units.size()) {
            continue;
        }
        UnitState& candidate = state.units[index];
        if (candidate.hp <= 0 || !state.is_hostile(u.owner_id, candidate.owner_id)) {
            continue;
        }
        const auto [tx, ty] = _tick_position_at(index);
        if (FixedMath::dist_sq(tx, ty, garage.x, garage.y) > radius_sq) {
            continue;
        }
        const std::int64_t dist_sq = FixedMath::dist_sq(u.x, u.y, tx, ty);
        if (best != nullptr && dist_sq > best_dist_sq) {
            continue;
        }
        const std::int64_t key = _unit_target_tie_key_at(index);
        if (best == nullptr || dist_sq < best_dist_sq || key < best_key) {
            best = &candidate;
            best_dist_sq = dist_sq;
            best_key = key;
        }
    }
    u.target_unit_id = best != nullptr ? best->id : -1;
    return best;
}

// ---------------------------------------------------------------- home defence

UnitState* SimMatch::_nearest_home_defense_target(UnitState& u) {
    // Threats were taken when the tick began; their hp is checked again here.
    UnitState* best = nullptr;
    std::int64_t best_dist_sq = 0;
    std::int64_t best_key = 0;
    const auto take = [&](UnitState& threat, std::int64_t dist_sq, std::size_t index) {
        if (best != nullptr && dist_sq > best_dist_sq) {
            return;
        }
        const std::int64_t key = _unit_target_tie_key_at(index);
        if (best == nullptr || dist_sq < best_dist_sq || key < best_key) {
            best = &threat;
            best_dist_sq = dist_sq;
            best_key = key;
        }
    };
    // Gathered by the first ask of the tick: a list still ready was gathered
    // from this picture, so only the unit lists need to still match it.
    const std::vector<TargetingScratch::PlacedThreat>* placed = nullptr;
    if (const auto slot = static_cast<std::uint64_t>(u.owner_id);
        slot < _targeting.home_threats.size() && _targeting.home_threats[static_cast<std::size_t>(slot)].ready &&
        _tick_cache->unit_lists_current(state)) {
        placed = &_targeting.home_threats[static_cast<std::size_t>(slot)].threats;
    } else {
        placed = _placed_home_defense_threats(u.owner_id);
    }
    if (placed != nullptr && placed->empty()) {
        u.target_unit_id = -1;  // no threat at home, the usual answer
        return nullptr;
    }
    if (placed != nullptr && placed->size() >= _targeting.home_threat_index_min &&
        ++_targeting.home_threats[static_cast<std::size_t>(u.owner_id)].asks >= _targeting.home_threat_index_from_ask) {
        bool answered = false;
        UnitState* const found = _nearest_indexed_home_threat(u, answered);
        if (answered) {
            return found;
        }
    }
    if (placed != nullptr) {
        // A living threat with the current target's id is that target, kept
        // wherever it stands in the list: the ids are asked before any distance.
        if (u.target_unit_id >= 0) {
            for (const TargetingScratch::PlacedThreat& threat : *placed) {
                if (threat.id == u.target_unit_id && state.units[threat.index].hp > 0) {
                    return &state.units[threat.index];
                }
            }
        }
        // The same walk over ids and positions gathered once: a threat's
        // record is read only for its hp, and only when it could be chosen.
        for (const TargetingScratch::PlacedThreat& threat : *placed) {
            UnitState& record = state.units[threat.index];
            if (u.target_unit_id >= 0 && threat.id == u.target_unit_id) {
                if (record.hp > 0) {
                    return &record;  // a living threat with the current target's id is that target: keep it
                }
                continue;
            }
            const auto [tx, ty] = threat.fixed ? std::pair{threat.x, threat.y} : _tick_position_at(threat.index);
            const std::int64_t dist_sq = FixedMath::dist_sq(u.x, u.y, tx, ty);
            if ((best == nullptr || dist_sq <= best_dist_sq) && record.hp > 0) {
                take(record, dist_sq, threat.index);
            }
        }
    } else {
        for (const std::uint32_t index : _cached_home_defense_threats_for_player(u.owner_id)) {
            if (index >= state.units.size()) {
                continue;
            }
            UnitState& threat = state.units[index];
            if (threat.hp <= 0) {
                continue;
            }
            // A living threat with the current target's id is that target: keep it.
            if (u.target_unit_id >= 0 && threat.id == u.target_unit_id) {
                return &threat;
            }
            const auto [tx, ty] = _tick_position_at(index);
            take(threat, FixedMath::dist_sq(u.x, u.y, tx, ty), index);
        }
    }
    u.target_unit_id = best != nullptr ? best->id : -1;
    return best;
}

UnitState* SimMatch::_nearest_indexed_home_threat(UnitState& u, bool& answered) {
    // Called with the owner's list gathered and ready.
    TargetingScratch::PlacedThreats& gathered = _targeting.home_threats[static_cast<std::size_t>(u.owner_id)];
    const std::vector<TargetingScratch::PlacedThreat>& placed = gathered.threats;
    if (!gathered.index_tried) {
        gathered.index_tried = true;
        gathered.index.clear();
        // Threats whose position is asked again at each use move during the tick: they are walked.
        const bool all_fixed = std::all_of(placed.begin(), placed.end(),
                                           [](const TargetingScratch::PlacedThreat& t) { return t.fixed; });
        if (all_fixed) {
            gathered.index.build(
                placed.size(), [&placed](std::size_t k) { return HomeThreatIndex::Point{placed[k].x, placed[k].y}; },
                [&placed](std::size_t k) { return placed[k].id; });
        }
    }
    const HomeThreatIndex& index = gathered.index;
    answered = index.covers_query(u.x, u.y);
    if (!answered) {
        return nullptr;
    }
    // The walk's answer without the walk: the current target if it is still
    // a living threat, else the least (distance, tie key, list position)
    // among the living threats.
    if (u.target_unit_id >= 0) {
        for (const std::uint32_t at : index.positions_of_id(u.target_unit_id)) {
            UnitState& record = state.units[placed[at].index];
            if (record.hp > 0) {
                return &record;
            }
        }
    }
    UnitState* best = nullptr;
    std::int64_t best_dist_sq = 0;
    std::int64_t best_key = 0;
    std::uint32_t best_at = 0;
    index.visit_candidates(u.x, u.y, [&](std::uint32_t at, std::int64_t dist_sq) -> std::int64_t {
        if (best == nullptr || dist_sq <= best_dist_sq) {
            const TargetingScratch::PlacedThreat& threat = placed[at];
            UnitState& record = state.units[threat.index];
            if (record.hp > 0) {
                const std::int64_t key = _unit_target_tie_key_at(threat.index);
                if (best == nullptr || dist_sq < best_dist_sq || key < best_key || (key == best_key && at < best_at)) {
                    best = &record;
                    best_dist_sq = dist_sq;
                    best_key = key;
                    best_at = at;
                }
            }
        }
        return best != nullptr ? best_dist_sq : -1;
    });
    u.target_unit_id = best != nullptr ? best->id : -1;
    return best;
}

const std::vector<TargetingScratch::PlacedThreat>* SimMatch::_placed_home_defense_threats(std::int64_t owner) {
    const TickUnitCache& cache = *_tick_cache;
    if (_uses_legacy_roster_rng_contract() || !cache.covers(owner) || !cache.unit_lists_current(state)) {
        return nullptr;
    }
    const auto slot = static_cast<std::size_t>(owner);
    if (_targeting.home_threats.size() <= slot) {
        _targeting.home_threats.resize(slot + 1);
    }
    TargetingScratch::PlacedThreats& placed = _targeting.home_threats[slot];
    if (!placed.ready) {
        placed.threats.clear();
        for (const std::uint32_t index : cache.home_defense_threats(owner)) {
            if (index >= state.units.size()) {
                continue;
            }
            const UnitState& unit = state.units[index];
            const bool fixed = index < _positions.unit_ids.size() && _positions.unit_ids[index] == unit.id &&
                               _positions.unit_has_position[index] != 0;
            // A fixed threat's tick position is its prepared one (the fair contract holds here).
            const auto [x, y] = fixed ? _positions.unit_positions[index] : _tick_position_at(index);
            placed.threats.push_back(TargetingScratch::PlacedThreat{index, fixed, unit.id, x, y});
        }
        placed.ready = true;
        placed.asks = 0;
        placed.index_tried = false;
    }
    return &placed.threats;
}

}  // namespace qv
