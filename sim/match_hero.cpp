// The autonomous hero: keeps a player's hero alive and near its army.
//
// Each tick the hero judges whether it must fall back (critically hurt,
// outnumbered while hurt, or facing lethal damage). While it falls back it
// drops every order and runs for a safe point, kiting a pursuer toward the
// friendly towers; otherwise it defends the home garage, follows the army's
// formation, picks off enemies near it, joins the attack on the army's
// objective, and trails just behind the formation.
#include <algorithm>
#include <string_view>

#include "core/short_text.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/event_text.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/tick_unit_cache.hpp"

namespace qv {

namespace {

constexpr std::int64_t THREAT_RADIUS_SQ = FixedMath::square(Balance::HERO_SURVIVAL_THREAT_RADIUS_MU);
constexpr std::int64_t COVER_RADIUS_SQ = FixedMath::square(Balance::HERO_SURVIVAL_COVER_RADIUS_MU);
constexpr std::int64_t SURVIVAL_QUERY_RADIUS_MU =
    std::max(Balance::HERO_SURVIVAL_THREAT_RADIUS_MU, Balance::HERO_SURVIVAL_COVER_RADIUS_MU);
constexpr std::int64_t TOWER_THREAT_RANGE_SQ = FixedMath::square(Balance::BARRICADE_TOWER_RANGE_MU);
constexpr std::int64_t ENGAGE_RADIUS_SQ = FixedMath::square(Balance::HERO_SUPPORT_ENGAGE_RADIUS_MU);
constexpr std::int64_t MAX_SEPARATION_SQ = FixedMath::square(Balance::HERO_SUPPORT_MAX_SEPARATION_MU);
// Heroes of owners below this keep their tower lists; a hand-made owner beyond takes the full walk.
constexpr std::uint64_t HERO_TOWER_SLOTS = 64;
// Up to this many towers the hostile players' own lists are walked at each
// question: cheaper than checking the kept table every tick.
constexpr std::size_t HERO_TOWER_WALK_LIMIT = 16;

std::pair<std::int64_t, std::int64_t> spawn_point_mu(const BasePackageConfig& package) {
    const Tile first = package.spawn_positions.front();
    return {static_cast<std::int64_t>(first.x) * Balance::MU_PER_TILE,
            static_cast<std::int64_t>(first.y) * Balance::MU_PER_TILE};
}

// What one hostile unit with these stats is projected to deal the hero over
// the survival look-ahead.
std::int64_t projected_damage_of(const SimMatch::UnitCombatStats& stats) {
    return std::max<std::int64_t>(1, stats.damage) * Balance::HERO_SURVIVAL_LOOKAHEAD_TICKS /
           std::max<std::int64_t>(1, stats.attack_cooldown_ticks);
}

}  // namespace

Json SimMatch::HeroSurvivalAssessment::to_dict() const {
    return Json{{"retreat", retreat},
                {"reason", std::string(reason)},
                {"enemies", enemies},
                {"cover", cover},
                {"projected_damage", projected_damage}};
}

// ---------------------------------------------------------------- memos

namespace {

// The profile of an owner's slot resolved afresh (its hero id differs or it was never set).
[[gnu::noinline]] const HeroCatalog::Profile& resolve_profile_slot(std::vector<HeroScratch::ProfileSlot>& slots,
                                                                   std::size_t owner, const std::string& hero_id) {
    if (owner >= slots.size()) {
        slots.resize(owner + 1);
    }
    HeroScratch::ProfileSlot& slot = slots[owner];
    slot.profile = HeroCatalog::profile(hero_id);
    slot.hero_id = hero_id;
    return *slot.profile;
}

}  // namespace

inline const HeroCatalog::Profile& SimMatch::_hero_profile(const UnitState& hero) const {
    const auto owner = static_cast<std::uint64_t>(hero.owner_id);
    if (owner >= HeroScratch::OWNER_SLOTS) {
        return *HeroCatalog::profile(hero.hero_id);
    }
    std::vector<HeroScratch::ProfileSlot>& slots = _hero_scratch.profiles;
    if (owner < slots.size()) {
        const HeroScratch::ProfileSlot& slot = slots[owner];
        if (slot.profile != nullptr && ShortText::equal(slot.hero_id, hero.hero_id)) {
            return *slot.profile;
        }
    }
    return resolve_profile_slot(slots, owner, hero.hero_id);
}

inline std::pair<std::int64_t, std::int64_t> SimMatch::_hero_tower_inset(const BarricadeState& tower,
                                                                         std::size_t index,
                                                                         const BaseState& garage) const {
    std::vector<HeroScratch::TowerInset>& insets = _hero_scratch.tower_insets;
    if (index < insets.size()) {
        const HeroScratch::TowerInset& inset = insets[index];
        if (inset.made && inset.tower_x == tower.x && inset.tower_y == tower.y && inset.garage_x == garage.x &&
            inset.garage_y == garage.y) {
            return {inset.x, inset.y};
        }
    } else {
        insets.resize(index + 1);
    }
    HeroScratch::TowerInset& inset = insets[index];
    const std::int64_t tx = garage.x - tower.x;
    const std::int64_t ty = garage.y - tower.y;
    const std::int64_t inset_length = std::max<std::int64_t>(1, FixedMath::dist(0, 0, tx, ty));
    inset.x = tower.x + FixedMath::div_toward_zero(tx * Balance::HERO_RETREAT_TOWER_INSET_MU, inset_length);
    inset.y = tower.y + FixedMath::div_toward_zero(ty * Balance::HERO_RETREAT_TOWER_INSET_MU, inset_length);
    inset.tower_x = tower.x;
    inset.tower_y = tower.y;
    inset.garage_x = garage.x;
    inset.garage_y = garage.y;
    inset.made = true;
    return {inset.x, inset.y};
}

// ---------------------------------------------------------------- one tick

bool SimMatch::_tick_autonomous_hero(UnitState& u, PlayerState& owner, std::int64_t dmg, std::int64_t speed,
                                     std::int64_t aggro_sq) {
    const std::int64_t hp_percent = u.hp * 100 / std::max<std::int64_t>(1, _hero_max_hp_for_unit(u));

    if (u.hero_retreating && hp_percent >= Balance::HERO_RETREAT_RECOVER_HP_PERCENT) {
        u.hero_retreating = false;
    }
    // Above its caution level a hero falls back only before lethal damage,
    // which the hostile units and towers alone decide; the whole assessment
    // is taken when it is needed, or its counts are logged.
    // A hero already falling back reads no threshold of its profile.
    bool judged = false;
    std::int64_t hard_retreat_percent = 0;
    if (!u.hero_retreating) {
        const HeroCatalog::Profile& profile = _hero_profile(u);
        hard_retreat_percent = profile.auto_retreat_hp_percent;
        judged = hp_percent <= hard_retreat_percent || hp_percent <= profile.auto_caution_hp_percent ||
                 _hero_faces_lethal_damage(u);
    }
    if (judged) {
        const HeroSurvivalAssessment assessment =
            _hero_survival_assessment(u, owner, hp_percent, hard_retreat_percent);
        if (assessment.retreat) {
            u.hero_retreating = true;
            // Texts as the "%s" of the stored format gives them: up to a first NUL.
            state.log_event(EventText("hero_retreat")
                                .add("owner", u.owner_id)
                                .add("unit", u.id)
                                .add("hero", std::string_view(u.hero_id.c_str()))
                                .add("hp_pct", hp_percent)
                                .add("reason", assessment.reason.substr(0, assessment.reason.find('\0')))
                                .add("enemies", assessment.enemies)
                                .add("cover", assessment.cover)
                                .add("projected", assessment.projected_damage)
                                .text());
        }
    }

    if (u.hero_retreating) {
        _cancel_hero_order_for_survival(u);
        const UnitState* pursuer = nullptr;
        // With a pursuer the safe point is its kite point, so it serves as both.
        const auto [safe_x, safe_y] = _hero_safe_point_and_pursuer(u, &pursuer);
        const std::int64_t d = FixedMath::dist(u.x, u.y, safe_x, safe_y);
        if (d > Balance::HERO_SAFE_ARRIVE_MU) {
            _step_toward(u, safe_x, safe_y, speed, d, Balance::HERO_SAFE_ARRIVE_MU);
        } else if (pursuer != nullptr) {
            const auto [px, py] = _tick_position_for_unit(pursuer);
            if (FixedMath::dist(u.x, u.y, px, py) <= _attack_range_for_unit(u)) {
                // The pursuer is a record of the (non-const) unit list.
                UnitState& chaser = state.units[static_cast<std::size_t>(pursuer - state.units.data())];
                _move_or_attack_unit(u, chaser, dmg, speed);
            } else {
                u.target_unit_id = -1;
            }
        } else {
            u.target_unit_id = -1;
        }
        return true;
    }

    if (u.has_move_order) {
        return false;  // the ladder's order rung carries it out
    }
    if (owner.is_semi_auto() && state.tick < u.manual_control_until_tick) {
        u.target_unit_id = -1;
        return true;
    }
    if (UnitState* threat = _nearest_home_defense_target(u)) {
        _move_or_attack_unit(u, *threat, dmg, speed);
        return true;
    }

    const TickHeroFormation formation = _hero_formation_anchor(u);
    if (!formation.present) {
        // Nobody to follow: wait at the rally point like a staged unit.
        u.attack_wave_released = false;
        _hold_for_attack_wave(u, speed);
        return true;
    }
    if (UnitState* target = _nearest_hero_support_target(u, formation.x, formation.y, aggro_sq)) {
        _move_or_attack_unit(u, *target, dmg, speed);
        return true;
    }
    if (formation.leader_id >= 0) {
        UnitState* leader = nullptr;
        if (formation.leader_index >= 0 && static_cast<std::size_t>(formation.leader_index) < state.units.size() &&
            state.units[static_cast<std::size_t>(formation.leader_index)].id == formation.leader_id) {
            leader = &state.units[static_cast<std::size_t>(formation.leader_index)];
        } else {
            leader = _find_unit_by_id(formation.leader_id);
        }
        if (leader != nullptr) {
            const StructureRef objective = _wave_objective_structure(*leader);
            if (objective &&
                FixedMath::dist_sq(u.x, u.y, formation.x, formation.y) <= MAX_SEPARATION_SQ &&
                FixedMath::dist_sq(objective.x(), objective.y(), formation.x, formation.y) <= ENGAGE_RADIUS_SQ) {
                _move_or_attack_structure(u, objective, dmg, speed);
                return true;
            }
        }
    }

    const auto [support_x, support_y] = _hero_support_point(u, formation.x, formation.y);
    const std::int64_t d = FixedMath::dist(u.x, u.y, support_x, support_y);
    if (d > Balance::HERO_SUPPORT_ARRIVE_MU) {
        _step_toward(u, support_x, support_y, speed, d, Balance::HERO_SUPPORT_ARRIVE_MU);
    } else {
        u.target_unit_id = -1;
    }
    return true;
}

// ---------------------------------------------------------------- survival

SimMatch::HeroSurvivalAssessment SimMatch::_hero_survival_assessment(const UnitState& hero,
                                                                     const PlayerState& /*owner*/,
                                                                     std::int64_t hp_percent,
                                                                     std::int64_t hard_retreat_percent) const {
    HeroSurvivalAssessment result;
    if (hp_percent <= hard_retreat_percent) {
        result.retreat = true;
        result.reason = HERO_RETREAT_REASON_CRITICAL;
        return result;
    }

    for (const std::uint32_t index : _units_near_point(hero.x, hero.y, SURVIVAL_QUERY_RADIUS_MU)) {
        if (index >= state.units.size()) {
            continue;
        }
        const UnitState& other = state.units[index];
        if (other.hp <= 0 || &other == &hero) {
            continue;
        }
        const auto [ox, oy] = _tick_position_at(index);
        const std::int64_t d2 = FixedMath::dist_sq(hero.x, hero.y, ox, oy);
        if (!state.is_hostile(hero.owner_id, other.owner_id)) {
            if (!other.is_hero && !other.is_super && other.attack_wave_released && d2 <= COVER_RADIUS_SQ) {
                result.cover += 1;
            }
        } else if (d2 <= THREAT_RADIUS_SQ) {
            result.enemies += 1;
            result.projected_damage += projected_damage_of(_combat_stats_for_unit(other));
        }
    }

    _add_hero_tower_threats(hero, result);

    const HeroCatalog::Profile& profile = _hero_profile(hero);
    const bool outnumbered = result.enemies >= result.cover + profile.auto_outnumber_margin;
    if (hp_percent <= profile.auto_caution_hp_percent && outnumbered) {
        result.retreat = true;
        result.reason = HERO_RETREAT_REASON_OUTNUMBERED;
    } else if (result.projected_damage >= hero.hp) {
        result.retreat = true;
        result.reason = HERO_RETREAT_REASON_PROJECTED_LETHAL;
    }
    return result;
}

bool SimMatch::_hero_faces_lethal_damage(const UnitState& hero) const {
    // The assessment's enemy sums: each adds alone, so any order of the same
    // units gives them. The tagged walk meets the grid query's hostile units
    // at their tick positions and passes over the hero's side by whole runs.
    HeroSurvivalAssessment result;
    const auto count_enemy = [&](const UnitState& other) {
        result.enemies += 1;
        result.projected_damage += projected_damage_of(_combat_stats_for_unit(other));
    };
    if (const UnitGroupRuns* tagged = hero.owner_id >= 0 ? _team_tagged_candidates() : nullptr) {
        tagged->visit_outside_group(_positions.spatial_buckets, hero.x, hero.y, SURVIVAL_QUERY_RADIUS_MU,
                                    state.team_for_player(hero.owner_id),
                                    [&](std::uint32_t index, std::int64_t ox, std::int64_t oy) {
                                        // The place first: the record is read only within the radius.
                                        if (FixedMath::dist_sq(hero.x, hero.y, ox, oy) <= THREAT_RADIUS_SQ &&
                                            state.units[index].hp > 0) {
                                            count_enemy(state.units[index]);
                                        }
                                    });
    } else {
        for (const std::uint32_t index : _units_near_point(hero.x, hero.y, SURVIVAL_QUERY_RADIUS_MU)) {
            if (index >= state.units.size()) {
                continue;
            }
            const UnitState& other = state.units[index];
            if (other.hp <= 0 || &other == &hero || !state.is_hostile(hero.owner_id, other.owner_id)) {
                continue;
            }
            const auto [ox, oy] = _tick_position_at(index);
            if (FixedMath::dist_sq(hero.x, hero.y, ox, oy) <= THREAT_RADIUS_SQ) {
                count_enemy(other);
            }
        }
    }
    // Towers only add to the sum: once the units alone are lethal, they cannot undo it.
    static_assert(Balance::BARRICADE_TOWER_DAMAGE_BASE >= 0 && Balance::BARRICADE_TOWER_DAMAGE_PER_TIER >= 0);
    if (result.projected_damage >= hero.hp) {
        return true;
    }
    _add_hero_tower_threats(hero, result);
    return result.projected_damage >= hero.hp;
}

void SimMatch::_add_hero_tower_threats(const UnitState& hero, HeroSurvivalAssessment& result) const {
    const auto add_tower = [&](const BarricadeState& tower) {
        result.enemies += 1;
        const PlayerState* tower_owner = state.get_player(tower.player_id);
        const std::int64_t tier = tower_owner != nullptr ? _tower_guard_tier(*tower_owner) : 0;
        result.projected_damage += _tower_arrow_damage_for_tier(tier) * Balance::HERO_SURVIVAL_LOOKAHEAD_TICKS /
                                   Balance::BARRICADE_TOWER_COOLDOWN_TICKS;
        if (tower.tower_arrow_target_unit_id == hero.id && tower.tower_arrow_ticks_remaining > 0) {
            result.projected_damage += std::max<std::int64_t>(0, tower.tower_arrow_damage);
        }
    };
    // Each tower adds to sums alone, so the order they are met in is free.
    const TickUnitCache& cache = *_tick_cache;
    const bool placed = cache.structure_lists_current(state);
    if (placed && hero.owner_id >= 0 && static_cast<std::uint64_t>(hero.owner_id) < HERO_TOWER_SLOTS &&
        cache.towers().size() > HERO_TOWER_WALK_LIMIT) {
        // The picture's towers stand where they stood at its refresh for the
        // whole tick: the table of them is taken once per preparation of the
        // tick's lists (the unit index rebuild expires it).
        if (!_hero_towers.taken_at(state.tick, state.barricades.size())) {
            _hero_towers.take(state, cache.towers());
        }
        const std::span<const std::uint32_t> near =
            _hero_towers.near(static_cast<std::size_t>(hero.owner_id), hero.id, state.team_for_player(hero.owner_id),
                              hero.x, hero.y);
        for (const std::uint32_t index : near) {
            const BarricadeState& tower = state.barricades[index];
            if (tower.hp > 0 && FixedMath::dist_sq(hero.x, hero.y, tower.x, tower.y) <= TOWER_THREAT_RANGE_SQ) {
                add_tower(tower);
            }
        }
        return;
    }
    if (placed && hero.owner_id >= 0 && cache.towers_owned_by_covered_players()) {
        // Every tower belongs to a player of the picture: the hostile players' own towers are all that can count.
        for (std::size_t q = 0; q < cache.player_count(); ++q) {
            if (!state.is_hostile(hero.owner_id, static_cast<std::int64_t>(q))) {
                continue;
            }
            for (const std::uint32_t index : cache.own_towers(static_cast<std::int64_t>(q))) {
                const BarricadeState& tower = state.barricades[index];
                if (tower.hp > 0 && FixedMath::dist_sq(hero.x, hero.y, tower.x, tower.y) <= TOWER_THREAT_RANGE_SQ) {
                    add_tower(tower);
                }
            }
        }
        return;
    }
    // Only towers pass the test below: the towers stand for the whole list.
    // From the picture, only those whose x is in range are met at all.
    const std::span<const TickUnitCache::TowerPoint> near =
        placed ? cache.towers_between_x(hero.x - Balance::BARRICADE_TOWER_RANGE_MU, hero.x + Balance::BARRICADE_TOWER_RANGE_MU)
               : std::span<const TickUnitCache::TowerPoint>();
    const std::span<const std::uint32_t> every = placed ? std::span<const std::uint32_t>() : _cached_tower_indices();
    for (std::size_t k = 0; k < near.size() + every.size(); ++k) {
        // The picture's places are the towers' own, so most towers are passed over without reading their records.
        if (placed && FixedMath::dist_sq(hero.x, hero.y, near[k].x, near[k].y) > TOWER_THREAT_RANGE_SQ) {
            continue;
        }
        const BarricadeState& tower = state.barricades[placed ? near[k].index : every[k]];
        if (tower.hp <= 0 || FixedMath::dist_sq(hero.x, hero.y, tower.x, tower.y) > TOWER_THREAT_RANGE_SQ ||
            !tower.is_tower() || !state.is_hostile(hero.owner_id, tower.player_id)) {
            continue;
        }
        add_tower(tower);
    }
}

void SimMatch::_cancel_hero_order_for_survival(UnitState& hero) {
    hero.has_move_order = false;
    hero.order_kind = UnitState::ORDER_KIND_MOVE;
    hero.order_target_kind.clear();
    hero.order_target_id = -1;
    hero.order_target_player_id = -1;
    hero.target_unit_id = -1;
    hero.nav_gate_plot = -1;
    hero.nav_gate = -1;
    hero.attack_group_id = -1;
    hero.auto_objective_player_id = -1;
    hero.auto_objective_gate = -1;
    hero.manual_control_until_tick = 0;
}

// ---------------------------------------------------------------- safe point, pursuer, kiting

const UnitState* SimMatch::_nearest_hero_pursuer(const UnitState& hero, std::int64_t radius) const {
    // Only enemies near the home garage chase: a hero retreating from the
    // front simply runs home.
    const std::int64_t radius_sq = radius * radius;
    const UnitState* best = nullptr;
    std::int64_t best_d2 = 0;
    std::int64_t best_tie_key = 0;
    for (const std::uint32_t index : _cached_home_defense_threats_for_player(hero.owner_id)) {
        if (index >= state.units.size()) {
            continue;
        }
        const UnitState& candidate = state.units[index];
        if (candidate.hp <= 0) {
            continue;
        }
        const auto [cx, cy] = _tick_position_at(index);
        const std::int64_t d2 = FixedMath::dist_sq(hero.x, hero.y, cx, cy);
        if (d2 > radius_sq || (best != nullptr && d2 > best_d2)) {
            continue;
        }
        const std::int64_t tie_key = _unit_target_tie_key_at(index);
        if (best == nullptr || d2 < best_d2 || tie_key < best_tie_key) {
            best = &candidate;
            best_d2 = d2;
            best_tie_key = tie_key;
        }
    }
    return best;
}

std::pair<std::int64_t, std::int64_t> SimMatch::_hero_safe_point(const UnitState& hero) const {
    const UnitState* pursuer = nullptr;
    return _hero_safe_point_and_pursuer(hero, &pursuer);
}

std::pair<std::int64_t, std::int64_t> SimMatch::_hero_safe_point_and_pursuer(const UnitState& hero,
                                                                             const UnitState** pursuer) const {
    *pursuer = _nearest_hero_pursuer(hero, Balance::HERO_RETREAT_PURSUER_RADIUS_MU);
    if (*pursuer != nullptr) {
        return _hero_tower_kite_point(hero, *pursuer);
    }
    if (const BasePackageConfig* package = _match_base_package(hero.owner_id)) {
        if (!package->spawn_positions.empty()) {
            return spawn_point_mu(*package);
        }
    }
    if (const BaseState* garage = state.get_base(hero.owner_id)) {
        return {garage->x, garage->y};
    }
    return {hero.x, hero.y};
}

std::pair<std::int64_t, std::int64_t> SimMatch::_hero_tower_kite_point(const UnitState& hero,
                                                                       const UnitState* pursuer) const {
    const BaseState* garage = state.get_base(hero.owner_id);
    if (garage == nullptr || garage->destroyed || pursuer == nullptr) {
        return {hero.x, hero.y};
    }
    const auto [qx, qy] = _tick_position_for_unit(pursuer);
    const std::int64_t ax = hero.x - qx;
    const std::int64_t ay = hero.y - qy;
    const std::int64_t away_length = std::max<std::int64_t>(1, FixedMath::dist(0, 0, ax, ay));

    // Straight flight from the pursuer, kept inside the plot.
    std::int64_t best_x = std::clamp(hero.x + FixedMath::div_toward_zero(ax * Balance::HERO_RETREAT_PURSUER_RADIUS_MU,
                                                                         away_length),
                                     garage->x - HERO_KITE_BOUND_MU, garage->x + HERO_KITE_BOUND_MU);
    std::int64_t best_y = std::clamp(hero.y + FixedMath::div_toward_zero(ay * Balance::HERO_RETREAT_PURSUER_RADIUS_MU,
                                                                         away_length),
                                     garage->y - HERO_KITE_BOUND_MU, garage->y + HERO_KITE_BOUND_MU);
    std::int64_t best_score = FixedMath::dist_sq(best_x, best_y, qx, qy);
    std::int64_t best_key = HERO_KITE_FLIGHT_TOWER_KEY;

    // Tower keys settle equal scores: nearest the authored spawn point first.
    std::int64_t spawn_x = garage->x;
    std::int64_t spawn_y = garage->y;
    if (const BasePackageConfig* package = _match_base_package(hero.owner_id)) {
        if (!package->spawn_positions.empty()) {
            std::tie(spawn_x, spawn_y) = spawn_point_mu(*package);
        }
    }
    const std::int64_t plot = state.config.base_slot_for_player(hero.owner_id);

    // Only towers of the hero's team pass the test below: the towers, in
    // list order, stand for the whole list, and a hero alone on its team
    // (no player outside the picture owning a tower) takes its own towers.
    std::span<const std::uint32_t> towers = _cached_tower_indices();
    const TickUnitCache& cache = *_tick_cache;
    if (cache.covers(hero.owner_id) && cache.structure_lists_current(state) && cache.towers_owned_by_covered_players()) {
        const std::span<const std::uint32_t> team = cache.allied_players(hero.owner_id);
        if (team.size() == 1 && team.front() == static_cast<std::uint32_t>(hero.owner_id)) {
            towers = cache.own_towers(hero.owner_id);
        }
    }
    for (const std::uint32_t index : towers) {
        const BarricadeState& tower = state.barricades[index];
        if (tower.hp <= 0 || !tower.is_tower() || !state.same_team(tower.player_id, hero.owner_id)) {
            continue;
        }
        const auto [cx, cy] = _hero_tower_inset(tower, index, *garage);
        // Only points ahead of the hero, away from the pursuer.
        if ((cx - hero.x) * ax + (cy - hero.y) * ay <= 0) {
            continue;
        }
        const std::int64_t score = FixedMath::dist_sq(cx, cy, qx, qy);
        if (score < best_score) {
            continue;
        }
        const std::int64_t key =
            FixedMath::dist_sq(cx, cy, spawn_x, spawn_y) * 4 + _plot_gate_local_tie_key(plot, tower.slot);
        if (score > best_score || key < best_key) {
            best_x = cx;
            best_y = cy;
            best_score = score;
            best_key = key;
        }
    }

    // A point that gains too little on the pursuer is no better than home.
    if (FixedMath::dist(best_x, best_y, qx, qy) <
        FixedMath::dist(hero.x, hero.y, qx, qy) + Balance::HERO_RETREAT_REPATH_ADVANTAGE_MU) {
        return {garage->x, garage->y};
    }
    return {best_x, best_y};
}

// ---------------------------------------------------------------- following the army

SimMatch::TickHeroFormation SimMatch::_hero_formation_anchor(const UnitState& hero) const {
    if (!_uses_legacy_roster_rng_contract()) {
        const TickHeroFormation* cached = _tick_hero_formation(hero.owner_id);
        return cached != nullptr ? *cached : TickHeroFormation{};
    }
    // Legacy: the plain mean of the team's released army where it stands now.
    TickHeroFormation formation;
    const std::int64_t team = state.team_for_player(hero.owner_id);
    std::int64_t sum_x = 0;
    std::int64_t sum_y = 0;
    for (std::size_t i = 0; i < state.units.size(); ++i) {
        const UnitState& unit = state.units[i];
        if (unit.hp <= 0 || unit.is_hero || unit.is_super || !unit.attack_wave_released ||
            state.team_for_player(unit.owner_id) != team) {
            continue;
        }
        formation.count += 1;
        sum_x += unit.x;
        sum_y += unit.y;
        if (formation.leader_index < 0 || unit.id < formation.leader_id) {
            formation.leader_id = unit.id;
            formation.leader_index = static_cast<std::int64_t>(i);
        }
    }
    if (formation.count == 0) {
        return TickHeroFormation{};
    }
    formation.present = true;
    formation.x = FixedMath::div_toward_zero(sum_x, formation.count);
    formation.y = FixedMath::div_toward_zero(sum_y, formation.count);
    return formation;
}

std::pair<std::int64_t, std::int64_t> SimMatch::_hero_support_point(const UnitState& hero, std::int64_t anchor_x,
                                                                    std::int64_t anchor_y) const {
    const BaseState* garage = state.get_base(hero.owner_id);
    if (garage == nullptr) {
        return {anchor_x, anchor_y};
    }
    const std::int64_t dx = garage->x - anchor_x;
    const std::int64_t dy = garage->y - anchor_y;
    const std::int64_t length = std::max<std::int64_t>(1, FixedMath::dist(0, 0, dx, dy));
    const std::int64_t trail = std::min(Balance::HERO_SUPPORT_TRAIL_MU, length);
    return {anchor_x + FixedMath::div_toward_zero(dx * trail, length),
            anchor_y + FixedMath::div_toward_zero(dy * trail, length)};
}

UnitState* SimMatch::_nearest_hero_support_target(UnitState& hero, std::int64_t anchor_x, std::int64_t anchor_y,
                                                  std::int64_t aggro_sq) {
    // The places first: most candidates are turned away before their records are read.
    const auto qualifies = [&](const UnitState& candidate, std::int64_t cx, std::int64_t cy) {
        return FixedMath::dist_sq(cx, cy, anchor_x, anchor_y) <= ENGAGE_RADIUS_SQ &&
               FixedMath::dist_sq(hero.x, hero.y, cx, cy) <= aggro_sq && candidate.hp > 0 &&
               state.is_hostile(hero.owner_id, candidate.owner_id);
    };
    if (hero.target_unit_id >= 0) {
        if (UnitState* current = _units_by_id(hero.target_unit_id)) {
            const auto [cx, cy] = _tick_position_for_unit(current);
            if (qualifies(*current, cx, cy)) {
                return current;
            }
        }
    }

    UnitState* best = nullptr;
    std::int64_t best_d2 = 0;
    std::int64_t best_tie_key = 0;
    const auto consider_at = [&](std::uint32_t index, std::int64_t cx, std::int64_t cy) {
        UnitState& candidate = state.units[index];
        if (!qualifies(candidate, cx, cy)) {
            return;
        }
        const std::int64_t d2 = FixedMath::dist_sq(hero.x, hero.y, cx, cy);
        if (best != nullptr && d2 > best_d2) {
            return;
        }
        const std::int64_t tie_key = _unit_target_tie_key_at(index);
        if (best == nullptr || d2 < best_d2 || tie_key < best_tie_key) {
            best = &candidate;
            best_d2 = d2;
            best_tie_key = tie_key;
        }
    };
    if (const UnitGroupRuns* tagged = hero.owner_id >= 0 ? _team_tagged_candidates() : nullptr) {
        // The grid query's candidates in its order, less the hero's side,
        // which never qualifies: the first met still settles a remaining tie.
        tagged->visit_outside_group(_positions.spatial_buckets, hero.x, hero.y, Balance::UNIT_AGGRO_RANGE_MU,
                                    state.team_for_player(hero.owner_id), consider_at);
    } else {
        // No side filter in the query: an accelerated index may answer a
        // filtered query in another order, and the first met settles a tie.
        for (const std::uint32_t index : _units_near_point(hero.x, hero.y, Balance::UNIT_AGGRO_RANGE_MU)) {
            if (index >= state.units.size()) {
                continue;
            }
            const auto [cx, cy] = _tick_position_at(index);
            consider_at(index, cx, cy);
        }
    }
    hero.target_unit_id = best != nullptr ? best->id : -1;
    return best;
}

}  // namespace qv
