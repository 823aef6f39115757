// Scouting: the last rung of the unit ladder. A unit with nothing to fight
// walks toward the nearest enemy garage its side cannot see, then toward the
// nearest unseen one of seventeen fixed points of the map. Visibility itself
// (the per-tick vision sources of the team) lives with the tick caches; this
// file only asks it, through a small memo of the fixed points that every
// refresh of the picture forgets.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/hash_mix.hpp"
#include "sim/balance.hpp"
#include "sim/content/map_config.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/tick_unit_cache.hpp"
#include "sim/variation_keys.hpp"

namespace qv {

namespace {

constexpr std::pair<std::int64_t, std::int64_t> NO_POINT{-1, -1};

// Memo cell states.
constexpr std::int8_t MEMO_UNKNOWN = -1;
constexpr std::int8_t MEMO_UNSEEN = 0;
constexpr std::int8_t MEMO_SEEN = 1;

}  // namespace

// ---------------------------------------------------------------- the scouting step

void SimMatch::_scout_unseen_map(UnitState& u, std::int64_t speed) {
    const auto [tx, ty] = _explore_target_for_unit(u);
    const auto [rx, ry] = _autonomous_explore_route_target(u, tx, ty);
    const std::int64_t d = FixedMath::dist(u.x, u.y, rx, ry);
    if (d <= Balance::FOG_EXPLORE_ARRIVE_MU) {
        // Arrived: stand, and leave the target reference as it was.
        return;
    }
    u.target_unit_id = -1;
    _step_toward_path(u, rx, ry, speed, d, Balance::FOG_EXPLORE_ARRIVE_MU);
}

std::pair<std::int64_t, std::int64_t> SimMatch::_explore_target_for_unit(const UnitState& unit) {
    const std::pair<std::int64_t, std::int64_t> start = _nearest_unseen_enemy_start(unit);
    if (start != NO_POINT) {
        return start;
    }
    const auto [width, height] = _map_size_mu();
    const std::array<MuPoint, FOG_EXPLORE_WAYPOINT_COUNT> waypoints = _explore_waypoints(width, height);
    bool found = false;
    std::int64_t best_sq = 0;
    MuPoint best;
    for (std::size_t i = 0; i < waypoints.size(); ++i) {
        const FogScoutPoint point{waypoints[i].x, waypoints[i].y, static_cast<std::int32_t>(i)};
        if (_fog_point_visible_memoised(unit.owner_id, point)) {
            continue;
        }
        const std::int64_t d = FixedMath::dist_sq(unit.x, unit.y, point.x, point.y);
        if (!found || d < best_sq) {
            found = true;
            best_sq = d;
            best = waypoints[i];
        }
    }
    if (found) {
        return {best.x, best.y};
    }
    return {width / 2, height / 2};
}

std::array<SimMatch::MuPoint, SimMatch::FOG_EXPLORE_WAYPOINT_COUNT> SimMatch::_explore_waypoints(std::int64_t width,
                                                                                               std::int64_t height) {
    std::array<MuPoint, FOG_EXPLORE_WAYPOINT_COUNT> points;
    points[0] = MuPoint{width / 2, height / 2};
    std::size_t next = 1;
    for (const std::int64_t i : {1, 3, 5, 7}) {
        for (const std::int64_t j : {1, 3, 5, 7}) {
            // The product first, so the eighths of odd sizes stay exact.
            points[next++] = MuPoint{width * i / 8, height * j / 8};
        }
    }
    return points;
}

// ---------------------------------------------------------------- unseen enemy starts

std::pair<std::int64_t, std::int64_t> SimMatch::_nearest_unseen_enemy_start(const UnitState& unit) {
    for (const std::vector<FogScoutPoint>& group : _fog_scout_start_candidate_groups(unit)) {
        const std::pair<std::int64_t, std::int64_t> chosen = _nearest_unseen_point_from_candidates(unit, group);
        if (chosen != NO_POINT) {
            return chosen;
        }
    }
    return NO_POINT;
}

std::span<const std::vector<SimMatch::FogScoutPoint>> SimMatch::_fog_scout_start_candidate_groups(
    const UnitState& unit) {
    std::vector<FogScoutPoint>& outside_top_row = _fog.scout_groups[0];
    std::vector<FogScoutPoint>& top_row = _fog.scout_groups[1];
    outside_top_row.clear();
    top_row.clear();

    const MapConfig* map = _match_map();
    if (map == nullptr || map->base_packages.empty()) {
        return {};
    }
    const std::vector<BasePackageConfig>& packages = map->base_packages;
    std::int64_t top_row_y = packages.front().main_core_position.y;
    for (const BasePackageConfig& package : packages) {
        top_row_y = std::min<std::int64_t>(top_row_y, package.main_core_position.y);
    }
    const auto package_count = static_cast<std::int64_t>(packages.size());
    const auto add_package = [&](std::int64_t slot) {
        const BasePackageConfig& package = packages[static_cast<std::size_t>(slot)];
        const FogScoutPoint point{static_cast<std::int64_t>(package.main_core_position.x) * Balance::MU_PER_TILE,
                                  static_cast<std::int64_t>(package.main_core_position.y) * Balance::MU_PER_TILE,
                                  _fog_package_memo_slot(slot)};
        (package.main_core_position.y == top_row_y ? top_row : outside_top_row).push_back(point);
    };

    // Only players with a garage record can count, and garages sit at their owner's index.
    const std::int64_t owner = unit.owner_id;
    const std::int64_t players =
        std::min<std::int64_t>(state.config.player_count, static_cast<std::int64_t>(state.bases.size()));
    for (std::int64_t pid = 0; pid < players; ++pid) {
        const BaseState* garage = state.get_base(pid);
        if (!state.is_hostile(owner, pid) || garage == nullptr || garage->destroyed) {
            continue;
        }
        const std::int64_t slot = state.config.base_slot_for_player(pid);
        if (slot >= 0 && slot < package_count) {
            add_package(slot);
        } else {
            outside_top_row.push_back(FogScoutPoint{garage->x, garage->y, _fog_garage_memo_slot(pid)});
        }
    }

    if (outside_top_row.empty() && top_row.empty()) {
        // No standing enemy garage: every other base slot of the map is a guess.
        const std::int64_t own_slot = state.config.base_slot_for_player(owner);
        for (std::int64_t slot = 0; slot < package_count; ++slot) {
            if (slot != own_slot) {
                add_package(slot);
            }
        }
    }
    return std::span<const std::vector<FogScoutPoint>>(_fog.scout_groups.data(), _fog.scout_groups.size());
}

std::pair<std::int64_t, std::int64_t> SimMatch::_nearest_unseen_point_from_candidates(
    const UnitState& unit, std::span<const FogScoutPoint> points) {
    const FogScoutPoint* best = nullptr;
    std::int64_t best_score = 0;
    std::int64_t best_tiebreak = 0;
    bool best_tiebreak_known = false;
    for (const FogScoutPoint& point : points) {
        if (_fog_point_visible_memoised(unit.owner_id, point)) {
            continue;
        }
        const std::int64_t score = _route_score_sq_to_point(unit, point.x, point.y);
        if (best == nullptr || score < best_score) {
            best = &point;
            best_score = score;
            best_tiebreak_known = false;
            continue;
        }
        if (score > best_score) {
            continue;
        }
        // Equal scores: the tie-break hashes are only worth computing here.
        if (!best_tiebreak_known) {
            best_tiebreak = _fog_scout_point_tiebreak(unit, best->x, best->y);
            best_tiebreak_known = true;
        }
        const std::int64_t tiebreak = _fog_scout_point_tiebreak(unit, point.x, point.y);
        if (tiebreak < best_tiebreak) {
            best = &point;
            best_tiebreak = tiebreak;
        }
    }
    return best != nullptr ? std::pair<std::int64_t, std::int64_t>{best->x, best->y} : NO_POINT;
}

std::int64_t SimMatch::_fog_scout_point_tiebreak(const UnitState& unit, std::int64_t x, std::int64_t y) const {
    if (!_uses_legacy_roster_rng_contract()) {
        return _unit_variation_hash(unit, VariationKeys::SALT_SCOUT_TIEBREAK, _point_variation_key(x, y));
    }
    const std::int64_t owner_term = HashMix::wrap_mul(unit.owner_id, VariationKeys::OWNER_ID_MULTIPLIER);
    const std::int64_t unit_term = HashMix::wrap_mul(unit.id, VariationKeys::UNIT_ID_MULTIPLIER);
    std::int64_t h = static_cast<std::int64_t>(static_cast<std::uint64_t>(state.config.rng_seed) ^
                                               static_cast<std::uint64_t>(owner_term) ^
                                               static_cast<std::uint64_t>(unit_term));
    h = VariationKeys::mix(h, x);
    return VariationKeys::mix(h, y);
}

// ---------------------------------------------------------------- visibility memo

std::int32_t SimMatch::_fog_package_memo_slot(std::int64_t package_slot) {
    if (package_slot < 0 || package_slot >= FOG_MEMO_SLOTS_PER_KIND) {
        return -1;
    }
    return static_cast<std::int32_t>(FOG_EXPLORE_WAYPOINT_COUNT + 2 * package_slot);
}

std::int32_t SimMatch::_fog_garage_memo_slot(std::int64_t pid) {
    if (pid < 0 || pid >= FOG_MEMO_SLOTS_PER_KIND) {
        return -1;
    }
    return static_cast<std::int32_t>(FOG_EXPLORE_WAYPOINT_COUNT + 2 * pid + 1);
}

bool SimMatch::_fog_point_visible_memoised(std::int64_t pid, const FogScoutPoint& point) {
    const TickUnitCache& cache = *_tick_cache;
    // Only answers read from the picture are remembered: its sources stay
    // fixed until the next refresh, which forgets them, so each fixed point
    // is tested once per team and picture. The live test is never memoised.
    if (point.memo_slot < 0 || static_cast<std::size_t>(point.memo_slot) >= FOG_MEMO_STRIDE || !cache.covers(pid)) {
        return _point_visible_to_player(pid, point.x, point.y);
    }
    const std::size_t cells = cache.player_count() * FOG_MEMO_STRIDE;
    if (!_fog.valid || _fog.visibility.size() != cells) {
        _fog.visibility.assign(cells, MEMO_UNKNOWN);
        _fog.valid = true;
    }
    // Team mates pool their sight, so the team's first player keys the memo.
    const std::span<const std::uint32_t> allies = cache.allied_players(pid);
    const std::size_t team_key = allies.empty() ? static_cast<std::size_t>(pid) : allies.front();
    std::int8_t& cell = _fog.visibility[team_key * FOG_MEMO_STRIDE + static_cast<std::size_t>(point.memo_slot)];
    if (cell == MEMO_UNKNOWN) {
        cell = _point_visible_to_player(pid, point.x, point.y) ? MEMO_SEEN : MEMO_UNSEEN;
    }
    return cell == MEMO_SEEN;
}

void SimMatch::_reset_fog_tick_memos() { _fog.valid = false; }

}  // namespace qv
