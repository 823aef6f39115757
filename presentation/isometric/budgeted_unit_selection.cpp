/*
 * Picks which alive units a mobile pass keeps, copies them with the snapshot's structure lists
 * into `_budgeted`, and describes the pass in `_report`. budget_snapshot tries the cheapest route
 * first: the whole held result, then ids kept by the cache, then a full selection. The last two
 * leave record pointers in `_scratch`, which _finalize turns into copies. Those pointers aim into
 * the caller's snapshot, so it must stay unchanged for the whole call. A full selection scores the
 * alive units once and then ranks from those scores; _presence_step must follow it, because it
 * walks the same `_alive` slots.
 */
#include "presentation/isometric/budgeted_unit_selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/dict.hpp"
#include "presentation/qa/snapshot_content_hash.hpp"

namespace qv {
namespace {

// Zero is a valid index into the alive units, so the largest std::size_t marks that no unit was
// found.
constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

// The class once the selection test is settled.
int priority_after_selection(const BudgetUnitReading& unit, std::int64_t human) {
    // The human player's super units are left out of this class: they fall through to IN_COMBAT
    // while fighting and to SUPER otherwise.
    if (unit.owner_id == human && !unit.is_super) return BudgetedUnitSelection::HUMAN_OWNED;
    if (unit.in_combat()) return BudgetedUnitSelection::IN_COMBAT;
    if (unit.is_super) return BudgetedUnitSelection::SUPER;
    return BudgetedUnitSelection::OTHER;
}

}  // namespace

bool BudgetedUnitSelection::distances_approximately_equal(double a, double b) {
    // Equal infinities have to be caught here, since their difference is NaN and would fail the
    // comparison below.
    if (a == b) return true;
    // The relative part takes over above 1000: at 5000 the tolerance is 0.005, so 5000 and
    // 5000.004 count as equal, while at 10 the floor of 0.001 applies.
    const double tolerance = std::max(std::abs(a) * DISTANCE_RELATIVE_TOLERANCE, DISTANCE_ABSOLUTE_TOLERANCE);
    return std::abs(a - b) < tolerance;
}

// Class decides before distance, so a selected unit at 9000 goes before an unselected one at 4.
// Within one class, 5000 and 5000.004 tie, and id 3 then goes before id 7.
bool BudgetedUnitSelection::score_before(int class_a, double distance_a, std::int64_t id_a, int class_b,
                                         double distance_b, std::int64_t id_b) {
    if (class_a != class_b) return class_a < class_b;
    if (!distances_approximately_equal(distance_a, distance_b)) return distance_a < distance_b;
    return id_a < id_b;
}

int BudgetedUnitSelection::unit_budget_priority(const Json& unit, const IsometricBudgetView& view) {
    const BudgetUnitReading reading = BudgetUnitReading::read(unit);
    if (view.is_selected(reading.id)) return SELECTED;
    return priority_after_selection(reading, view.human_player_id);
}

bool BudgetedUnitSelection::unit_budget_sort_before(const Json& a, const Json& b, const IsometricBudgetView& view) {
    if (!a.is_object() || !b.is_object()) return false;
    return score_before(unit_budget_priority(a, view), view.unit_distance_sq(a), Dict::get_int(a, "id", -1),
                        unit_budget_priority(b, view), view.unit_distance_sq(b), Dict::get_int(b, "id", -1));
}

std::int64_t BudgetedUnitSelection::budgeted_faction_count(const Json& units, const IsometricBudgetView& view) {
    BudgetScratch::RaceSet races;
    if (!units.is_array()) return 0;
    for (const Json& unit : units) {
        if (unit.is_object()) races.add(view.unit_race_id(unit));
    }
    return races.size();
}

const Json& BudgetedUnitSelection::budget_snapshot(const Json& snapshot, const IsometricBudgetView& view) {
    if (!view.modes.mobile_performance_mode) {
        // The empty report also makes the next mobile pass tell the cache that no result is held,
        // although `_budgeted` may still contain one.
        _report = Json::object();
        return snapshot;
    }
    const Json& units = Dict::get_array(snapshot, "units");
    const IsometricDrawBudgets budgets(view.modes);
    const std::int64_t budget = budgets.unit_draw_budget(view.pressure_tier);
    const std::int64_t presence_budget = budgets.hidden_unit_presence_budget(view.pressure_tier);

    const std::int64_t signature = BudgetResultCache::result_cache_signature(snapshot, view, budget, presence_budget);
    // On a hit `_budgeted` stays as it is and only the reuse and result cache figures are
    // refreshed; the other report entries still describe the pass that built it.
    if (_cache.check_result_cache(signature, !_budgeted.empty() && !_report.empty())) {
        ++_snapshot_payload_reuse_count;
        _report["_mobile_isometric_snapshot_payload_reuse_count"] = _snapshot_payload_reuse_count;
        _report["_mobile_isometric_budget_result_cache_enabled"] = true;
        _report["_mobile_isometric_budget_result_cache_method"] =
            std::string(BudgetResultCache::MOBILE_ISOMETRIC_BUDGET_RESULT_CACHE_METHOD);
        _report["_mobile_isometric_budget_result_cache_hit_count"] = _cache.result_cache_hit_count();
        _report["_mobile_isometric_budget_result_cache_miss_count"] = _cache.result_cache_miss_count();
        return _budgeted;
    }
    // Reuse works on `_scratch`, where _finalize looks for the taken and presence lists, so a
    // success skips scoring and ranking altogether.
    if (_cache.can_try_id_reuse() && _cache.try_reuse_ids(units, view, budget, presence_budget, _scratch)) {
        return _finalize(snapshot, budget, presence_budget, view.pressure_tier, signature);
    }
    const std::int64_t finished = _full_selection(units, view, budget, presence_budget);
    _presence_step(presence_budget);
    // Stored after the presence step, so both lists are complete, and before _finalize, whose
    // report reads the cache's id reuse figures.
    _cache.store_reuse_ids(_scratch.taken, _scratch.presence, finished);
    return _finalize(snapshot, budget, presence_budget, view.pressure_tier, signature);
}

std::int64_t BudgetedUnitSelection::_full_selection(const Json& units, const IsometricBudgetView& view,
                                                    std::int64_t budget, std::int64_t presence_budget) {
    // Resetting the used counts instead of clearing the vectors keeps the slots and their string
    // storage. Slots at or past the count hold values of an earlier pass and must not be read.
    _alive_used = 0;
    _faction_best_used = 0;
    _score_by_id.clear();
    _selected_candidates.clear();
    _scratch.clear_race_sets();
    _scratch.scan_count = 0;
    _score_cache_count = 0;
    _faction_candidate_count = 0;
    _faction_rescan_elision_count = 0;
    _score_compare_cache_hit_count = 0;
    _score_table_reuse_count = 0;
    _score_table_miss_count = 0;
    _empty_selection_priority_elision_count = 0;
    _budgeted_faction_count_reuse_count = 0;
    const bool selection_empty = view.selection().empty();
    // The signature is seeded from the view and budgets, mixes in the alive units in snapshot
    // order and is finished with their count, so both exits return a complete one.
    std::int64_t signature = BudgetResultCache::id_reuse_signature_seed(view, budget, presence_budget);

    for (const Json& unit : units) {
        ++_scratch.scan_count;
        const BudgetUnitReading reading = BudgetUnitReading::read(unit);
        // Skipped before a slot is given out, so an index into `_alive` is not a position in the
        // snapshot's list.
        if (!reading.alive()) continue;
        // Grows only when no old slot is free: after a pass with 40 alive units, one with 30
        // reuses slots 0 to 29. The reference below is taken after the growth, which could move
        // the elements.
        if (_alive_used == _alive.size()) _alive.emplace_back();
        const std::size_t index = _alive_used++;
        AliveUnit& alive = _alive[index];
        alive.record = &unit;
        alive.id = reading.id;
        alive.race = view.unit_race_id(reading);
        signature = BudgetResultCache::id_reuse_signature_mix_unit(signature, reading, alive.race);
        _scratch.note_alive_race(alive.race, reading.is_super, reading.owner_id == view.human_player_id);

        int priority = OTHER;
        // Gives the class the other branch would, since no id is found in an empty selection, but
        // saves the lookup and counts the saving.
        if (selection_empty) {
            ++_empty_selection_priority_elision_count;
            priority = priority_after_selection(reading, view.human_player_id);
        } else {
            priority = view.is_selected(alive.id) ? SELECTED : priority_after_selection(reading, view.human_player_id);
        }
        if (priority == SELECTED) _selected_candidates.push_back(index);
        const double distance = view.unit_distance_sq(reading);
        ++_score_cache_count;
        // Negative ids get no entry, and _best_unit passes over them. When an id repeats, the
        // score of its last alive record stands.
        if (alive.id >= 0) _score_by_id[alive.id] = Score{priority, distance};

        // A unit without a race cannot stand for a faction, but it stays in `_alive` and can still
        // be taken by rank.
        if (alive.race.empty()) continue;
        FactionBest* best = nullptr;
        for (std::size_t k = 0; k < _faction_best_used; ++k) {
            if (_faction_best[k].race == alive.race) {
                best = &_faction_best[k];
                break;
            }
        }
        if (best == nullptr) {
            if (_faction_best_used == _faction_best.size()) _faction_best.emplace_back();
            best = &_faction_best[_faction_best_used++];
            best->race = alive.race;
        } else {
            ++_score_compare_cache_hit_count;
            // The comparison is strict, so on a full tie the unit met first remains the faction's
            // best.
            if (!score_before(priority, distance, alive.id, best->priority, best->distance, best->id)) continue;
        }
        // A reused slot still carries an earlier pass's numbers, so all four are written together
        // whether the race is new or its best unit is replaced.
        best->index = index;
        best->priority = priority;
        best->distance = distance;
        best->id = alive.id;
    }
    _scratch.alive_count = static_cast<std::int64_t>(_alive_used);
    _faction_candidate_count = static_cast<std::int64_t>(_faction_best_used);
    _scratch.clear_taken();

    // Everything fits, so units are taken in snapshot order without ranking: 30 alive units under
    // a budget of 40 end here.
    if (_scratch.alive_count <= budget) {
        for (std::size_t i = 0; i < _alive_used; ++i) _take(i, budget);
        return BudgetResultCache::id_reuse_signature_finish(signature, _scratch.alive_count);
    }
    // The smallest limit wins: a budget of 20 with two races on the field requires 2, and a budget
    // of 3 with four races requires 3.
    const std::int64_t required =
        std::min({static_cast<std::int64_t>(LAUNCH_FACTIONS.size()), budget, _faction_candidate_count});
    // Counts the unit visits a separate scan per required faction would need: 2 factions and 50
    // alive units give 100.
    _faction_rescan_elision_count = required * _scratch.alive_count;
    // Reads the taken list afresh at each call. With a budget of 0 it is true at once, so none of
    // the three steps below takes a unit.
    const auto full = [&] { return static_cast<std::int64_t>(_scratch.taken.size()) >= budget; };
    if (!selection_empty) {
        while (!full()) {
            // Each round searches again for the best candidate not yet seen. A refused take ends
            // the loop, so it cannot spin on one unit.
            const std::size_t index = _best_unit(&_selected_candidates, view, true);
            if (index == NONE || !_take(index, budget)) break;
        }
    }
    // Missing factions are served in list order, not by score: with one place left and both human
    // and orc uncovered, the human unit gets it.
    for (const std::string_view faction : LAUNCH_FACTIONS) {
        if (full() || _scratch.covered.size() >= required) break;
        const std::string race(faction);
        if (_scratch.covered.contains(race)) continue;
        for (std::size_t k = 0; k < _faction_best_used; ++k) {
            if (_faction_best[k].race != race) continue;
            _take(_faction_best[k].index, budget);
            break;
        }
    }
    // Places still open go to the best of all alive units. Each round scans the whole list, so the
    // cost grows with the alive count times the places left.
    while (!full()) {
        const std::size_t index = _best_unit(nullptr, view, false);
        if (index == NONE || !_take(index, budget)) break;
    }
    return BudgetResultCache::id_reuse_signature_finish(signature, _scratch.alive_count);
}

// The race is marked as covered only once the record was accepted, so a refused unit never counts
// for its faction.
bool BudgetedUnitSelection::_take(std::size_t index, std::int64_t budget) {
    const AliveUnit& unit = _alive[index];
    if (!_scratch.append(_scratch.taken, *unit.record, budget)) return false;
    _record_score_table_lookup(unit.record);
    _scratch.covered.add(unit.race);
    return true;
}

// A linear search for the first unit in budget order; null `candidates` means all alive units. It
// gives NONE when the remaining ones are seen or have negative ids.
std::size_t BudgetedUnitSelection::_best_unit(const std::vector<std::size_t>* candidates,
                                              const IsometricBudgetView& view, bool selected_only) {
    std::size_t best = NONE;
    Score best_score;
    std::int64_t best_id = -1;
    const std::size_t count = candidates != nullptr ? candidates->size() : _alive_used;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t index = candidates != nullptr ? (*candidates)[k] : k;
        const AliveUnit& unit = _alive[index];
        if (unit.id < 0 || _scratch.seen(unit.id)) continue;
        Score score;
        const auto found = _score_by_id.find(unit.id);
        if (found != _score_by_id.end()) {
            score = found->second;
        } else {
            // Scoring stored an entry for each alive unit with an id of 0 or more, so this only
            // backs up the table and reads the same two values from the record.
            score = Score{unit_budget_priority(*unit.record, view), view.unit_distance_sq(*unit.record)};
        }
        if (selected_only && score.priority != SELECTED) continue;
        if (best != NONE) {
            ++_score_compare_cache_hit_count;
            if (!score_before(score.priority, score.distance, unit.id, best_score.priority, best_score.distance,
                              best_id)) {
                continue;
            }
        }
        best = index;
        best_score = score;
        best_id = unit.id;
    }
    return best;
}

void BudgetedUnitSelection::_record_score_table_lookup(const Json* unit) {
    // A null pointer, a non-object or a record without an id becomes -1 and is counted as a miss.
    const std::int64_t id = unit != nullptr && unit->is_object() ? Dict::get_int(*unit, "id", -1) : -1;
    if (id >= 0 && _score_by_id.count(id) != 0) {
        ++_score_table_reuse_count;
    } else {
        ++_score_table_miss_count;
    }
}

void BudgetedUnitSelection::_presence_step(std::int64_t presence_budget) {
    // With 50 alive, 20 taken and a presence budget of 40, there is room for 30. The outer maximum
    // keeps a negative result at 0.
    const std::int64_t room = std::max<std::int64_t>(
        0, std::min(presence_budget, _scratch.alive_count - static_cast<std::int64_t>(_scratch.taken.size())));
    // Walks in snapshot order, not by score. Marking each id as seen keeps a repeated id from
    // being listed twice.
    for (std::size_t i = 0; i < _alive_used && static_cast<std::int64_t>(_scratch.presence.size()) < room; ++i) {
        const AliveUnit& unit = _alive[i];
        if (unit.id < 0 || _scratch.seen(unit.id)) continue;
        _scratch.mark_seen(unit.id);
        _scratch.presence.push_back(unit.record);
    }
}

const Json& BudgetedUnitSelection::_finalize(const Json& snapshot, std::int64_t budget, std::int64_t presence_budget,
                                             int pressure_tier, std::int64_t result_signature) {
    const Json& bases = Dict::get_array(snapshot, "bases");
    const Json& barricades = Dict::get_array(snapshot, "barricades");
    const Json& players = Dict::get_array(snapshot, "players");
    ++_snapshot_payload_reuse_count;
    ++_scratch_reuse_count;

    // This reference and the one to the presence list are used again after more keys are inserted,
    // so the object type must keep references valid across inserts.
    Json& units = _budgeted["units"];
    units = Json::array();
    for (const Json* unit : _scratch.taken) units.push_back(*unit);
    Json& presence = _budgeted["presence_units"];
    presence = Json::array();
    for (const Json* unit : _scratch.presence) presence.push_back(*unit);
    // The structure lists are the snapshot's own; they change far less often
    // than units move, so lists equal to those held are kept, not copied, and
    // their hash (a function of the lists alone) is not computed again.
    bool structures_changed = !_budgeted.contains("_mobile_isometric_structure_content_hash");
    for (const auto& [key, list] : {std::pair<const char*, const Json*>{"bases", &bases},
                                    {"barricades", &barricades},
                                    {"players", &players}}) {
        // On the first pass the key is created as null, which differs even from an empty array, so
        // the list is copied.
        Json& held = _budgeted[key];
        if (held == *list) continue;
        held = *list;
        structures_changed = true;
    }
    if (structures_changed) {
        // One hash covers all three lists, so it waits until the loop has updated each of them.
        _structure_hash = SnapshotContentHash::structure_snapshot_content_hash(bases, barricades, players);
    }
    const std::int64_t structure_hash = _structure_hash;
    const std::int64_t content_hash = SnapshotContentHash::budget_snapshot_content_hash(
        units, presence, {pressure_tier, budget, presence_budget, _scratch.alive_count}, structure_hash);
    // _fill_report counts the keys of `_budgeted`, so both hashes go in first; with them the
    // object holds seven.
    _budgeted["_mobile_isometric_content_hash"] = content_hash;
    _budgeted["_mobile_isometric_structure_content_hash"] = structure_hash;
    _budgeted_faction_count_reuse_count += static_cast<std::int64_t>(_scratch.taken.size());
    _fill_report(content_hash, structure_hash, budget, result_signature);
    return _budgeted;
}

void BudgetedUnitSelection::_fill_report(std::int64_t content_hash, std::int64_t structure_hash, std::int64_t budget,
                                         std::int64_t result_signature) {
    const auto taken = static_cast<std::int64_t>(_scratch.taken.size());
    const std::int64_t alive = _scratch.alive_count;
    // A signature of 0 stands for a pass without result caching, and the report then shows the
    // cache as off.
    const bool cached = result_signature != 0;
    Json& r = _report;
    r = Json::object();
    r["_mobile_isometric_content_hash"] = content_hash;
    r["_mobile_isometric_structure_content_hash"] = structure_hash;
    r["_mobile_isometric_snapshot_payload_reuse_count"] = _snapshot_payload_reuse_count;
    r["_mobile_isometric_snapshot_payload_key_count"] = static_cast<std::int64_t>(_budgeted.size());
    r["_mobile_isometric_budget_scratch_reuse_count"] = _scratch_reuse_count;
    r["_mobile_isometric_budget_result_cache_enabled"] = cached;
    r["_mobile_isometric_budget_result_cache_method"] =
        cached ? std::string(BudgetResultCache::MOBILE_ISOMETRIC_BUDGET_RESULT_CACHE_METHOD) : std::string();
    r["_mobile_isometric_budget_result_cache_hit_count"] = _cache.result_cache_hit_count();
    r["_mobile_isometric_budget_result_cache_miss_count"] = _cache.result_cache_miss_count();
    r["_mobile_isometric_budget_id_reuse_enabled"] = true;
    r["_mobile_isometric_budget_id_reuse_method"] = std::string(BudgetResultCache::MOBILE_ISOMETRIC_BUDGET_ID_REUSE_METHOD);
    r["_mobile_isometric_budget_id_reuse_hit_count"] = _cache.id_reuse_hit_count();
    r["_mobile_isometric_budget_id_reuse_miss_count"] = _cache.id_reuse_miss_count();
    r["_mobile_isometric_budget_id_reuse_invalid_count"] = _cache.id_reuse_invalid_count();
    r["_mobile_isometric_budget_id_reuse_selected_count"] = _cache.id_reuse_selected_count();
    r["_mobile_isometric_budget_id_reuse_presence_count"] = _cache.id_reuse_presence_count();
    r["_mobile_isometric_budget_id_reuse_frames_remaining"] = _cache.id_reuse_frames_remaining();
    // Never more than there is to draw: a budget of 40 with 30 alive units is reported as 30.
    r["_mobile_isometric_unit_draw_budget"] = std::min(budget, alive);
    r["_mobile_isometric_full_unit_count"] = alive;
    r["_mobile_isometric_full_unit_faction_count"] = _scratch.all_races.size();
    r["_mobile_isometric_full_normal_peon_faction_count"] = _scratch.normal_peon_races.size();
    r["_mobile_isometric_full_super_faction_count"] = _scratch.super_races.size();
    r["_mobile_isometric_full_human_owned_faction_count"] = _scratch.human_owned_races.size();
    r["_mobile_isometric_budgeted_unit_count"] = taken;
    r["_mobile_isometric_budget_hidden_unit_count"] = std::max<std::int64_t>(0, alive - taken);
    r["_mobile_isometric_budgeted_faction_count"] = _scratch.covered.size();
}

}  // namespace qv
