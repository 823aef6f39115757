// Towers and the unit index. Towers shoot hostile units that come into their
// owner's defence zone (the square plot around the garage and the approaches
// of its four gates); an arrow flies a fixed number of ticks and then hits the
// unit it was aimed at, wherever that unit is, if it is still a live enemy.
// The unit index answers "which unit has this id" in O(1) for every phase
// after the spawn cycle.
#include <algorithm>
#include <functional>
#include <limits>
#include <span>
#include <string>

#include "sim/event_text.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/unit_group_runs.hpp"
#include "sim/upgrades.hpp"

namespace qv {

namespace {

constexpr std::int64_t GATE_COVERAGE_SQ =
    Balance::BARRICADE_TOWER_GATE_COVERAGE_MU * Balance::BARRICADE_TOWER_GATE_COVERAGE_MU;

}  // namespace

// ---------------------------------------------------------------- towers phase

void SimMatch::_tick_barricades() {
    // Gate points are checked once per phase, so edits between ticks are seen.
    for (TowerZoneMemo::Gates& gates : _tower_zones.by_owner) {
        gates.ready = false;
    }
    _tower_zones.boxes_ready = false;
    _tower_zones.tagged_asked = false;
    _tower_zones.phase_open = true;
    // One tower's turn: its arrow flies on (and may land), it cools down, and
    // once ready it fires at the nearest hostile unit in its zone.
    // `seen` is the unit the silent pass found in reach for this tower, or
    // nullptr when the turn must look for itself.
    const auto take_turn = [this](BarricadeState& tower, const PlayerState& owner, const UnitState* seen) {
        _tick_tower_arrow(tower);

        const std::int64_t tier = _tower_guard_tier(owner);
        const std::int64_t damage = _tower_arrow_damage_for_tier(tier);
        if (tower.attack_cooldown > 0) {
            tower.attack_cooldown -= 1;
            if (tower.attack_cooldown > 0) {
                return;
            }
        }
        if (tower.tower_arrow_ticks_remaining > 0) {
            return;
        }
        const UnitState* target = seen != nullptr ? seen : _nearest_enemy_unit_for_barricade(tower);
        if (target == nullptr) {
            return;
        }
        tower.tower_arrow_target_unit_id = target->id;
        tower.tower_arrow_ticks_total = Balance::TOWER_ARROW_FLIGHT_TICKS;
        tower.tower_arrow_ticks_remaining = Balance::TOWER_ARROW_FLIGHT_TICKS;
        tower.tower_arrow_damage = damage;
        tower.attack_cooldown = Balance::TOWER_COOLDOWN_TICKS;
        state.log_event(EventText("tower_arrow_fired")
                            .add("tower", tower.id)
                            .add("owner", tower.player_id)
                            .add("target", target->id)
                            .add("tier", tier)
                            .add("damage", damage)
                            .text());
    };
    const auto acting_owner = [this](const BarricadeState& tower) -> const PlayerState* {
        if (tower.hp <= 0 || !tower.is_tower()) {
            return nullptr;
        }
        const PlayerState* owner = state.get_player(tower.player_id);
        return owner != nullptr && owner->alive ? owner : nullptr;
    };

    const auto seen_target_of = [this](std::size_t index) -> const UnitState* {
        return _tower_zones.loud[index] == TowerZoneMemo::LOUD_TARGET ? _tower_zones.seen_target[index] : nullptr;
    };

    // Under the fair contract a tower's turn touches no unit and no other
    // tower: only what it logs and queues follows the initiative order. So
    // the silent turns (an arrow still flying, a cooldown running, nothing
    // in reach) are taken at once in list order, and the initiative order is
    // walked only for the towers with something to say.
    bool any_loud = true;
    std::size_t loud_count = 0;
    std::size_t last_loud = 0;
    if (!_uses_legacy_roster_rng_contract()) {
        any_loud = false;
        // Every entry is zero between phases: the marked ones are cleared at its end.
        if (_tower_zones.loud.size() < state.barricades.size()) {
            _tower_zones.loud.resize(state.barricades.size(), 0);
        }
        if (_tower_zones.seen_target.size() < state.barricades.size()) {
            _tower_zones.seen_target.resize(state.barricades.size());
        }
        // Filled by place, never past the tower list's length: no growth checks in the pass.
        std::vector<TowerZoneMemo::Waiting>& waiting = _tower_zones.waiting;
        const std::span<const std::uint32_t> listed = _cached_tower_indices();
        if (waiting.size() < listed.size()) {
            waiting.resize(listed.size());
        }
        std::uint32_t waiting_count = 0;
        // Whether the layout holds for every waiting tower so far: worked out
        // for this list, cell size and team table, and the tower where and
        // whose its entry says.
        const TowerZoneMemo::Layout& layout = _tower_zones.layout;
        bool layout_holds = layout.built && layout.cell_mu == _positions.spatial_buckets.cell_mu() &&
                            layout.towers.size() == listed.size() && layout.teams == state.config.team_assignments;
        // The silent pass changes no list: their places and lengths are read once.
        BarricadeState* const records = state.barricades.data();
        const std::size_t record_count = state.barricades.size();
        const PlayerState* const players = state.players.data();
        const std::size_t player_count = state.players.size();
        // Only towers act: the picture's list of them, in list order.
        for (std::uint32_t k = 0; k < listed.size(); ++k) {
            const std::uint32_t index = listed[k];
            if (index >= record_count) {
                continue;
            }
            BarricadeState& tower = records[index];
            // `acting_owner`, on the lists read above.
            if (tower.hp <= 0 || !tower.is_tower() || tower.player_id < 0 ||
                static_cast<std::uint64_t>(tower.player_id) >= player_count ||
                !players[static_cast<std::size_t>(tower.player_id)].alive) {
                continue;
            }
            std::int64_t remaining = tower.tower_arrow_ticks_remaining;
            std::int64_t cooldown = tower.attack_cooldown;
            std::uint8_t loud = 0;
            if (remaining > 0) {
                remaining -= 1;
                if (remaining == 0) {
                    loud = TowerZoneMemo::LOUD_ARROW;  // the arrow lands
                }
            }
            if (loud == 0) {
                bool ready = true;
                if (cooldown > 0) {
                    cooldown -= 1;
                    ready = cooldown <= 0;
                }
                if (ready && remaining <= 0) {
                    // An acting tower has an owner in the player table; the
                    // phase changes no unit, so one answer serves every search.
                    if (!_tower_zones.tagged_asked) {
                        _tower_zones.tagged = _team_tagged_candidates();
                        _tower_zones.tagged_asked = true;
                    }
                    if (_tower_zones.tagged != nullptr && !_tower_zones.search_alone) {
                        // Searched below with the other waiting towers of its
                        // team; its silent turn is taken now. It changes no
                        // arrow count and at most runs a cooldown of one out,
                        // so it needs no undoing if the search finds a
                        // target: the turn then taken whole fires, and that
                        // sets the cooldown afresh either way.
                        if (layout_holds) {
                            // Another record standing where and whose the entry says is searched alike.
                            const TowerZoneMemo::Listed& entry = layout.towers[k];
                            layout_holds =
                                entry.x == tower.x && entry.y == tower.y && entry.player_id == tower.player_id;
                        }
                        waiting[waiting_count] = TowerZoneMemo::Waiting{index, k};
                        waiting_count += 1;
                        tower.tower_arrow_ticks_remaining = remaining;
                        tower.attack_cooldown = cooldown;
                        continue;
                    }
                    if (const UnitState* seen = _nearest_enemy_unit_for_barricade(tower)) {
                        _tower_zones.seen_target[index] = seen;
                        loud = TowerZoneMemo::LOUD_TARGET;
                    }
                }
            }
            if (loud != 0) {
                _tower_zones.loud[index] = loud;
                _tower_zones.loud_marked.push_back(index);
                any_loud = true;
                loud_count += 1;
                last_loud = index;
                continue;
            }
            tower.tower_arrow_ticks_remaining = remaining;
            tower.attack_cooldown = cooldown;
        }
        if (waiting_count > 0) {
            if (!layout_holds) {
                _lay_out_towers(listed);
            }
            _search_waiting_towers(*_tower_zones.tagged, waiting_count);
            for (const std::uint32_t k : _tower_zones.found) {
                // A target: the turn is loud after all, taken whole in the initiative order.
                const TowerZoneMemo::Waiting& found = waiting[k];
                _tower_zones.loud[found.index] = TowerZoneMemo::LOUD_TARGET;
                _tower_zones.loud_marked.push_back(found.index);
                any_loud = true;
                loud_count += 1;
                last_loud = found.index;
            }
        }
    }
    if (loud_count == 1) {
        // One turn alone: no order to keep among the loud.
        BarricadeState& tower = state.barricades[last_loud];
        if (const PlayerState* owner = acting_owner(tower)) {
            take_turn(tower, *owner, seen_target_of(last_loud));
        }
    } else if (any_loud) {
        const bool filtered = !_uses_legacy_roster_rng_contract();
        // Towers neither add nor remove records, so indices stay valid for the pass.
        for (const std::uint32_t index : _barricades_in_current_initiative_order()) {
            if (index >= state.barricades.size() || (filtered && _tower_zones.loud[index] == 0)) {
                continue;
            }
            BarricadeState& tower = state.barricades[index];
            if (const PlayerState* owner = acting_owner(tower)) {
                take_turn(tower, *owner, filtered ? seen_target_of(index) : nullptr);
            }
        }
    }
    for (const std::uint32_t index : _tower_zones.loud_marked) {
        _tower_zones.loud[index] = 0;
    }
    _tower_zones.loud_marked.clear();
    // Units move after this phase: the boxes answer for it alone.
    _tower_zones.boxes_ready = false;
    _tower_zones.tagged_asked = false;
    _tower_zones.phase_open = false;
}

void SimMatch::_tick_tower_arrow(BarricadeState& tower) {
    if (tower.tower_arrow_ticks_remaining <= 0) {
        return;
    }
    tower.tower_arrow_ticks_remaining -= 1;
    if (tower.tower_arrow_ticks_remaining > 0) {
        return;
    }
    UnitState* target = _find_unit_by_id(tower.tower_arrow_target_unit_id);
    if (target != nullptr && target->hp > 0 && state.is_hostile(tower.player_id, target->owner_id)) {
        const std::int64_t damage = std::max<std::int64_t>(1, tower.tower_arrow_damage);
        if (_uses_legacy_roster_rng_contract()) {
            _apply_tower_hit(tower, *target, damage);
        } else {
            _queue_tower_hit(tower, *target, damage);
        }
    } else {
        state.log_event(EventText("tower_arrow_missed")
                            .add("tower", tower.id)
                            .add("owner", tower.player_id)
                            .add("target", tower.tower_arrow_target_unit_id)
                            .text());
    }
    tower.tower_arrow_target_unit_id = -1;
    tower.tower_arrow_ticks_total = 0;
    tower.tower_arrow_damage = 0;
}

std::int64_t SimMatch::_tower_guard_tier(const PlayerState& owner) {
    const std::int64_t top = UpgradeCatalog::max_tier_at(UpgradeCatalog::TOWER_GUARD);
    return std::clamp<std::int64_t>(owner.upgrade_tier_at(UpgradeCatalog::TOWER_GUARD), 0, top);
}

std::int64_t SimMatch::_tower_arrow_damage_for_tier(std::int64_t tier) {
    return Balance::BARRICADE_TOWER_DAMAGE_BASE + Balance::BARRICADE_TOWER_DAMAGE_PER_TIER * tier;
}

// ---------------------------------------------------------------- target choice

void SimMatch::_box_units_by_owner() const {
    const TowerZoneMemo& memo = _tower_zones;  // its per-phase fields are mutable
    const std::size_t owners = state.players.size();
    memo.owner_boxes.assign(owners, TowerZoneMemo::OwnerBox{});
    memo.stray_owner = false;
    const std::size_t count = state.units.size();
    for (std::size_t i = 0; i < count; ++i) {
        const UnitState& unit = state.units[i];
        if (unit.owner_id < 0 || unit.hp <= 0) {
            continue;  // hostile to no one
        }
        if (static_cast<std::uint64_t>(unit.owner_id) >= owners) {
            memo.stray_owner = true;
            continue;
        }
        const auto [x, y] = _tick_position_at(i);
        TowerZoneMemo::OwnerBox& box = memo.owner_boxes[static_cast<std::size_t>(unit.owner_id)];
        if (!box.any) {
            box = TowerZoneMemo::OwnerBox{true, x, y, x, y};
            continue;
        }
        box.min_x = std::min(box.min_x, x);
        box.max_x = std::max(box.max_x, x);
        box.min_y = std::min(box.min_y, y);
        box.max_y = std::max(box.max_y, y);
    }
    memo.boxed_unit_count = count;
    memo.boxes_ready = true;
}

bool SimMatch::_hostile_unit_may_be_in_reach(const BarricadeState& tower) const {
    const TowerZoneMemo& memo = _tower_zones;
    if (!memo.phase_open) {
        return true;
    }
    if (!memo.boxes_ready) {
        _box_units_by_owner();
    }
    if (memo.stray_owner || memo.boxed_unit_count != state.units.size() ||
        memo.owner_boxes.size() != state.players.size()) {
        return true;
    }
    const auto overlaps = [](std::int64_t lo, std::int64_t hi, std::int64_t at) {
        // [lo, hi] meets [at - range, at + range], without overflow.
        return (hi >= at || FixedMath::within_on_axis(hi, at, Balance::BARRICADE_TOWER_RANGE_MU)) &&
               (lo <= at || FixedMath::within_on_axis(lo, at, Balance::BARRICADE_TOWER_RANGE_MU));
    };
    for (std::size_t q = 0; q < memo.owner_boxes.size(); ++q) {
        const TowerZoneMemo::OwnerBox& box = memo.owner_boxes[q];
        if (box.any && state.is_hostile(tower.player_id, static_cast<std::int64_t>(q)) &&
            overlaps(box.min_x, box.max_x, tower.x) && overlaps(box.min_y, box.max_y, tower.y)) {
            return true;
        }
    }
    return false;
}

const UnitState* SimMatch::_nearest_enemy_unit_for_barricade(const BarricadeState& tower) const {
    const std::int64_t owner = tower.player_id;
    // The walk of the team-tagged candidates passes over the owner's side by
    // whole runs: a tower among its own units costs about as little as the
    // owner boxes would, and the boxes are not taken at all.
    const UnitGroupRuns* tagged = nullptr;
    if (owner >= 0) {
        // Under the fair contract a towers phase changes no unit: one answer serves it.
        if (_tower_zones.phase_open && !_uses_legacy_roster_rng_contract()) {
            if (!_tower_zones.tagged_asked) {
                _tower_zones.tagged = _team_tagged_candidates();
                _tower_zones.tagged_asked = true;
            }
            tagged = _tower_zones.tagged;
        } else {
            tagged = _team_tagged_candidates();
        }
    }
    if (tagged != nullptr) {
        // A record of the list keeps its cells; any other tower works them out.
        const BarricadeState* first = state.barricades.data();
        const std::less<const BarricadeState*> before;
        if (!state.barricades.empty() && !before(&tower, first) && before(&tower, first + state.barricades.size())) {
            return _nearest_enemy_among_tagged(tower, static_cast<std::size_t>(&tower - first), *tagged);
        }
        TowerTargetPick pick;
        _visit_tower_candidates(tower,
                                UnitSpatialGrid::cells_of_square(tower.x, tower.y, Balance::BARRICADE_TOWER_RANGE_MU,
                                                                 _positions.spatial_buckets.cell_mu()),
                                *tagged, pick);
        return pick.best;
    }
    if (!_hostile_unit_may_be_in_reach(tower)) {
        return nullptr;
    }
    TowerTargetPick pick;
    for (const std::uint32_t index :
         _units_near_point(tower.x, tower.y, Balance::BARRICADE_TOWER_RANGE_MU, owner)) {
        if (index >= state.units.size()) {
            continue;
        }
        const auto [cx, cy] = _tick_position_at(index);
        if (FixedMath::within_on_axis(cx, tower.x, Balance::BARRICADE_TOWER_RANGE_MU) &&
            FixedMath::within_on_axis(cy, tower.y, Balance::BARRICADE_TOWER_RANGE_MU)) {
            _consider_tower_target(tower, index, cx, cy, pick);
        }
    }
    return pick.best;
}

const UnitState* SimMatch::_nearest_enemy_among_tagged(const BarricadeState& tower, std::size_t slot,
                                                       const UnitGroupRuns& tagged) const {
    // Towers stand still: the cells of a tower's reach are kept by its place in the list.
    const std::int64_t cell_mu = _positions.spatial_buckets.cell_mu();
    if (_tower_zones.reach_cells.size() != state.barricades.size()) {
        _tower_zones.reach_cells.resize(state.barricades.size());
    }
    TowerZoneMemo::ReachCells& cells = _tower_zones.reach_cells[slot];
    if (!cells.set || cells.x != tower.x || cells.y != tower.y || cells.cell_mu != cell_mu) {
        cells.box = UnitSpatialGrid::cells_of_square(tower.x, tower.y, Balance::BARRICADE_TOWER_RANGE_MU, cell_mu);
        cells.set = true;
        cells.x = tower.x;
        cells.y = tower.y;
        cells.cell_mu = cell_mu;
    }
    TowerTargetPick pick;
    _visit_tower_candidates(tower, cells.box, tagged, pick);
    return pick.best;
}

void SimMatch::_lay_out_towers(std::span<const std::uint32_t> listed) {
    // A run of towers of one team next to each other in the list (a
    // player's towers stand together in it, around one garage) takes one
    // walk over the cells of all their reaches while they stand close
    // together. The union of the reaches' cells is the cells of the union of
    // the reach squares: a cell index only grows with the coordinate.
    constexpr std::int64_t R = Balance::BARRICADE_TOWER_RANGE_MU;
    TowerZoneMemo::Layout& layout = _tower_zones.layout;
    const std::int64_t cell_mu = _positions.spatial_buckets.cell_mu();
    const std::int64_t joined_limit = TowerZoneMemo::JOINED_WALK_CELLS * std::max<std::int64_t>(1, cell_mu);
    layout.built = true;
    layout.cell_mu = cell_mu;
    layout.teams = state.config.team_assignments;
    layout.towers.clear();
    layout.runs.clear();
    // The box of places of the last run, while it may still grow.
    bool open = false;
    std::int64_t min_x = 0;
    std::int64_t max_x = 0;
    std::int64_t min_y = 0;
    std::int64_t max_y = 0;
    const auto close = [&]() {
        if (open) {
            TowerZoneMemo::Run& run = layout.runs.back();
            // Plain places keep every bound far from overflowing.
            run.lo_x = min_x - R;
            run.hi_x = max_x + R;
            run.lo_y = min_y - R;
            run.hi_y = max_y + R;
            run.walk = UnitSpatialGrid::CellBox{
                UnitSpatialGrid::cell_of(run.lo_y, cell_mu), UnitSpatialGrid::cell_of(run.hi_y, cell_mu),
                UnitSpatialGrid::cell_of(run.lo_x, cell_mu), UnitSpatialGrid::cell_of(run.hi_x, cell_mu)};
        }
        open = false;
    };
    for (const std::uint32_t index : listed) {
        TowerZoneMemo::Listed entry;
        if (index >= state.barricades.size()) {
            // A run of its own that walks nothing, for an owner no acting tower has.
            entry.player_id = -1;
            close();
            entry.run = static_cast<std::uint32_t>(layout.runs.size());
            layout.runs.push_back(TowerZoneMemo::Run{});
            layout.towers.push_back(entry);
            continue;
        }
        const BarricadeState& tower = state.barricades[index];
        entry.x = tower.x;
        entry.y = tower.y;
        entry.player_id = tower.player_id;
        const std::int64_t team = state.team_for_player(tower.player_id);
        // Places this far out are hand-made; such a tower is walked alone.
        const bool plain = TowerZoneMemo::plain(tower.x) && TowerZoneMemo::plain(tower.y) && cell_mu > 0;
        if (open && plain && layout.runs.back().team == team) {
            const std::int64_t lo_x = std::min(min_x, tower.x);
            const std::int64_t hi_x = std::max(max_x, tower.x);
            const std::int64_t lo_y = std::min(min_y, tower.y);
            const std::int64_t hi_y = std::max(max_y, tower.y);
            // Towers far apart (allies' towers side by side in the list) walk apart.
            if (hi_x - lo_x <= joined_limit && hi_y - lo_y <= joined_limit) {
                min_x = lo_x;
                max_x = hi_x;
                min_y = lo_y;
                max_y = hi_y;
                entry.run = static_cast<std::uint32_t>(layout.runs.size() - 1);
                layout.towers.push_back(entry);
                continue;
            }
        }
        close();
        entry.run = static_cast<std::uint32_t>(layout.runs.size());
        TowerZoneMemo::Run run;
        run.team = team;
        if (plain) {
            open = true;
            min_x = max_x = tower.x;
            min_y = max_y = tower.y;
        } else {
            // Alone: its own cells, and no bound of its own before the range square.
            run.walk = UnitSpatialGrid::cells_of_square(tower.x, tower.y, R, cell_mu);
        }
        layout.runs.push_back(run);
        layout.towers.push_back(entry);
    }
    close();
}

void SimMatch::_search_waiting_towers(const UnitGroupRuns& tagged, std::uint32_t waiting_count) {
    // The waiting towers of one run of the layout take its one walk. Each
    // tower then meets, in the walk's order, the candidates within its range
    // square: those all lie in its own cells, and the walk meets its cells'
    // candidates in its own walk's order (rows ascending, cells of a row
    // ascending). The layout holds for every waiting tower.
    constexpr std::int64_t R = Balance::BARRICADE_TOWER_RANGE_MU;
    const std::vector<TowerZoneMemo::Waiting>& waiting = _tower_zones.waiting;
    const TowerZoneMemo::Layout& layout = _tower_zones.layout;
    std::vector<TowerTargetPick>& picks = _tower_zones.picks;
    _tower_zones.found.clear();
    std::uint32_t first = 0;
    while (first < waiting_count) {
        const std::uint32_t r = layout.towers[waiting[first].listed].run;
        std::uint32_t end = first + 1;
        while (end < waiting_count && layout.towers[waiting[end].listed].run == r) {
            end += 1;
        }
        const TowerZoneMemo::Run& run = layout.runs[r];
        bool met = false;
        tagged.visit_outside_group(
            _positions.spatial_buckets, run.walk, run.team, [&](std::uint32_t index, std::int64_t cx, std::int64_t cy) {
                // Beyond the union of the reach squares: in no tower's square.
                if (cx < run.lo_x || cx > run.hi_x || cy < run.lo_y || cy > run.hi_y) {
                    return;
                }
                if (!met) {
                    met = true;
                    picks.assign(end - first, TowerTargetPick{});
                }
                for (std::uint32_t k = first; k < end; ++k) {
                    const TowerZoneMemo::Listed& tower = layout.towers[waiting[k].listed];
                    if (FixedMath::within_on_axis(cx, tower.x, R) && FixedMath::within_on_axis(cy, tower.y, R)) {
                        _consider_tower_target(state.barricades[waiting[k].index], index, cx, cy, picks[k - first]);
                    }
                }
            });
        if (met) {
            for (std::uint32_t k = first; k < end; ++k) {
                if (const UnitState* best = picks[k - first].best) {
                    _tower_zones.seen_target[waiting[k].index] = best;
                    _tower_zones.found.push_back(k);
                }
            }
        }
        first = end;
    }
}

void SimMatch::_visit_tower_candidates(const BarricadeState& tower, const UnitSpatialGrid::CellBox& box,
                                       const UnitGroupRuns& tagged, TowerTargetPick& pick) const {
    // The grid's candidates less the owner's side, in the grid's order; the
    // range box turns most away before their records are read (it decides
    // nothing the distance comparison would not).
    const std::int64_t x = tower.x;
    const std::int64_t y = tower.y;
    tagged.visit_outside_group(_positions.spatial_buckets, box, state.team_for_player(tower.player_id),
                               [&](std::uint32_t index, std::int64_t cx, std::int64_t cy) {
                                   if (FixedMath::within_on_axis(cx, x, Balance::BARRICADE_TOWER_RANGE_MU) &&
                                       FixedMath::within_on_axis(cy, y, Balance::BARRICADE_TOWER_RANGE_MU)) {
                                       _consider_tower_target(tower, index, cx, cy, pick);
                                   }
                               });
}

void SimMatch::_consider_tower_target(const BarricadeState& tower, std::uint32_t index, std::int64_t cx,
                                      std::int64_t cy, TowerTargetPick& pick) const {
    const UnitState& candidate = state.units[index];
    if (!state.is_hostile(tower.player_id, candidate.owner_id) || candidate.hp <= 0) {
        return;
    }
    // A farther candidate than the one held changes nothing, in the zone or
    // not: the distance is compared before the zone is asked.
    const std::int64_t d = FixedMath::dist_sq(tower.x, tower.y, cx, cy);
    if (d > pick.best_d || !_inside_tower_barricade_defense_zone(tower.player_id, cx, cy)) {
        return;
    }
    if (d < pick.best_d) {
        pick.best = &candidate;
        pick.best_d = d;
        pick.best_key = _unit_target_tie_key_at(index);
        return;
    }
    // An equal distance only contests a target already held, so nothing
    // beyond the range is ever taken.
    if (d == pick.best_d && pick.best != nullptr) {
        const std::int64_t key = _unit_target_tie_key_at(index);
        if (key < pick.best_key) {
            pick.best = &candidate;
            pick.best_key = key;
        }
    }
}

// ---------------------------------------------------------------- defence zone

bool SimMatch::_inside_tower_barricade_defense_zone(std::int64_t owner, std::int64_t x, std::int64_t y) const {
    const BaseState* garage = state.get_base(owner);
    if (garage == nullptr || garage->destroyed) {
        return false;
    }
    if (FixedMath::within_on_axis(x, garage->x, Balance::BASE_PLOT_HALF_EXTENT_MU) &&
        FixedMath::within_on_axis(y, garage->y, Balance::BASE_PLOT_HALF_EXTENT_MU)) {
        return true;
    }
    const auto slot = static_cast<std::size_t>(owner);
    if (_tower_zones.by_owner.size() <= slot) {
        _tower_zones.by_owner.resize(slot + 1);
    }
    TowerZoneMemo::Gates& gates = _tower_zones.by_owner[slot];
    if (!gates.ready || gates.garage_x != garage->x || gates.garage_y != garage->y) {
        // What the slot positions read: the map and base package (content
        // tables, fixed once loaded), the map size and the garage.
        const MapConfig* map = _match_map();
        const BasePackageConfig* package = state.config.base_package_for_player(owner, map);
        const auto [map_w, map_h] = _map_size_mu();
        if (!gates.computed || gates.map != map || gates.package != package || gates.map_w != map_w ||
            gates.map_h != map_h || gates.garage_x != garage->x || gates.garage_y != garage->y) {
            for (std::size_t gate = 0; gate < gates.points.size(); ++gate) {
                const auto [gx, gy] = _barricade_position(owner, static_cast<std::int64_t>(gate));
                gates.points[gate] = MuPoint{gx, gy};
            }
            gates.computed = true;
            gates.map = map;
            gates.package = package;
            gates.map_w = map_w;
            gates.map_h = map_h;
            gates.garage_x = garage->x;
            gates.garage_y = garage->y;
        }
        gates.ready = true;
    }
    for (const MuPoint& gate : gates.points) {
        if (FixedMath::within_on_axis(x, gate.x, Balance::BARRICADE_TOWER_GATE_COVERAGE_MU) &&
            FixedMath::within_on_axis(y, gate.y, Balance::BARRICADE_TOWER_GATE_COVERAGE_MU) &&
            FixedMath::dist_sq(x, y, gate.x, gate.y) <= GATE_COVERAGE_SQ) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- unit index

void SimMatch::_rebuild_unit_index() {
    // The tick's lists are being prepared: the heroes' tower table is taken afresh.
    _hero_towers.expire();
    const std::vector<UnitState>& units = state.units;
    // Most ticks neither spawn nor remove a unit.
    std::vector<std::int64_t>& built = _unit_index.built_ids;
    bool same = built.size() == units.size();
    for (std::size_t i = 0; same && i < units.size(); ++i) {
        same = built[i] == units[i].id;
    }
    if (same) {
        return;
    }
    built.resize(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        built[i] = units[i].id;
    }
    for (const std::uint32_t slot : _unit_index.written) {
        _unit_index.dense[slot] = UnitIdIndex::NONE;
    }
    _unit_index.written.clear();
    _unit_index.sparse.clear();

    if (units.empty()) {
        return;
    }
    std::int64_t low = units.front().id;
    std::int64_t high = low;
    for (const UnitState& unit : units) {
        low = std::min(low, unit.id);
        high = std::max(high, unit.id);
    }
    // Unsigned differences: exact for any pair of ids, even hand-made extremes.
    const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    _unit_index.base_id =
        span < UnitIdIndex::DENSE_SPAN ? low : static_cast<std::int64_t>(static_cast<std::uint64_t>(high) -
                                                                       (UnitIdIndex::DENSE_SPAN - 1));
    const std::uint64_t width = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(_unit_index.base_id) + 1;
    if (_unit_index.dense.size() < width) {
        _unit_index.dense.resize(static_cast<std::size_t>(width), UnitIdIndex::NONE);
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::int64_t id = units[i].id;
        const auto position = static_cast<std::uint32_t>(i);
        if (id >= _unit_index.base_id) {
            const auto slot = static_cast<std::uint32_t>(static_cast<std::uint64_t>(id) -
                                                         static_cast<std::uint64_t>(_unit_index.base_id));
            // A repeated id keeps its first entry, as a scan of the list would find.
            if (_unit_index.dense[slot] == UnitIdIndex::NONE) {
                _unit_index.dense[slot] = position;
                _unit_index.written.push_back(slot);
            }
        } else {
            _unit_index.sparse.emplace_back(id, position);
        }
    }
    if (!_unit_index.sparse.empty()) {
        // Stable: a repeated id keeps list order, so the first entry is found first.
        std::stable_sort(_unit_index.sparse.begin(), _unit_index.sparse.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
}

std::int64_t SimMatch::_unit_state_index_by_id(std::int64_t unit_id) const {
    std::uint32_t position = UnitIdIndex::NONE;
    if (unit_id >= _unit_index.base_id) {
        const std::uint64_t slot = static_cast<std::uint64_t>(unit_id) - static_cast<std::uint64_t>(_unit_index.base_id);
        if (slot < _unit_index.dense.size()) {
            position = _unit_index.dense[static_cast<std::size_t>(slot)];
        }
    } else if (!_unit_index.sparse.empty()) {
        const auto it = std::lower_bound(_unit_index.sparse.begin(), _unit_index.sparse.end(), unit_id,
                                         [](const auto& entry, std::int64_t id) { return entry.first < id; });
        if (it != _unit_index.sparse.end() && it->first == unit_id) {
            position = it->second;
        }
    }
    // The list may have changed since the rebuild: an entry counts only while
    // its position still holds that id.
    if (position == UnitIdIndex::NONE || position >= state.units.size() || state.units[position].id != unit_id) {
        return -1;
    }
    return static_cast<std::int64_t>(position);
}

UnitState* SimMatch::_units_by_id(std::int64_t unit_id) {
    const std::int64_t position = _unit_state_index_by_id(unit_id);
    return position >= 0 ? &state.units[static_cast<std::size_t>(position)] : nullptr;
}

const UnitState* SimMatch::_units_by_id(std::int64_t unit_id) const {
    const std::int64_t position = _unit_state_index_by_id(unit_id);
    return position >= 0 ? &state.units[static_cast<std::size_t>(position)] : nullptr;
}

}  // namespace qv
