/*
 * Draws a table of the owned towers with their teams and lists, per hero slot, the ones of other
 * teams that may be in reach. A caller takes the table for a tick and then asks; take redraws only
 * when the towers, their owners or the teams differ from the last drawing. Each redraw moves the
 * generation on, which is how lists gathered earlier stop matching and are gathered again.
 */
#include "sim/hero_tower_reach.hpp"

#include <algorithm>
#include <limits>

#include "sim/match_state.hpp"

namespace qv {

HeroTowerReach::HeroTowerReach(std::int64_t reach_mu, std::int64_t slack_mu)
    : _reach(std::max<std::int64_t>(0, reach_mu)), _slack(std::max<std::int64_t>(0, slack_mu)) {}

void HeroTowerReach::reset() {
    // The other drawn columns may keep old values: with _drawn false the comparison returns before
    // it reads them.
    _taken = false;
    _drawn = false;
    _drawn_index.clear();
    _table.clear();
    _heroes.clear();
    _generation += 1;
}

bool HeroTowerReach::_same_as(const MatchState& state, std::span<const std::uint32_t> towers) const {
    // An index passed over in take leaves the drawing shorter than the list given: {2, 9} over 5
    // records draws only {2}, so sizes 2 and 1 differ and the next take draws again.
    if (!_drawn || towers.size() != _drawn_index.size() || state.barricades.size() != _drawn_records ||
        state.config.team_assignments != _drawn_teams) {
        return false;
    }
    // Every index drawn was in the list, which has kept its length.
    const BarricadeState* records = state.barricades.data();
    std::uint64_t differs = 0;
    for (std::size_t k = 0; k < towers.size(); ++k) {
        if (towers[k] != _drawn_index[k]) {
            return false;
        }
        const BarricadeState& tower = records[towers[k]];
        differs |= static_cast<std::uint64_t>(tower.x ^ _drawn_x[k]) | static_cast<std::uint64_t>(tower.y ^ _drawn_y[k]) |
                   static_cast<std::uint64_t>(tower.player_id ^ _drawn_owner[k]);
    }
    return differs == 0;
}

void HeroTowerReach::take(const MatchState& state, std::span<const std::uint32_t> towers) {
    if (!_same_as(state, towers)) {
        _drawn_index.clear();
        _drawn_x.clear();
        _drawn_y.clear();
        _drawn_owner.clear();
        _table.clear();
        for (const std::uint32_t index : towers) {
            if (index >= state.barricades.size()) {
                continue;
            }
            const BarricadeState& tower = state.barricades[index];
            _drawn_index.push_back(index);
            _drawn_x.push_back(tower.x);
            _drawn_y.push_back(tower.y);
            // Kept for unowned towers too, so a change of owner from -1 to 3 shows as a difference
            // and brings the tower into the table.
            _drawn_owner.push_back(tower.player_id);
            // An owner below 0 is hostile to no one.
            if (tower.player_id >= 0) {
                _table.push_back(Tower{index, tower.x, tower.y, state.team_for_player(tower.player_id)});
            }
        }
        _drawn_records = state.barricades.size();
        _drawn_teams = state.config.team_assignments;
        _drawn = true;
        _generation += 1;
    }
    _taken = true;
    _tick = state.tick;
}

std::span<const std::uint32_t> HeroTowerReach::_gather(std::size_t slot, std::int64_t hero_id, std::int64_t team,
                                                       std::int64_t x, std::int64_t y) {
    if (_heroes.size() <= slot) {
        _heroes.resize(slot + 1);
    }
    Hero& hero = _heroes[slot];
    // Reach plus slack from here covers reach from anywhere within the slack.
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // With reach 1000 and slack 200 this is 1200, enough for a hero 200 further on; a sum past the
    // 64-bit range stays at its top.
    const std::int64_t wide = _reach > top - _slack ? top : _reach + _slack;
    hero.towers.clear();
    for (const Tower& tower : _table) {
        if (tower.team != team && FixedMath::within_on_axis(tower.x, x, wide) &&
            FixedMath::within_on_axis(tower.y, y, wide)) {
            hero.towers.push_back(tower.index);
        }
    }
    hero.set = true;
    hero.generation = _generation;
    hero.id = hero_id;
    hero.team = team;
    // The slack is measured from this point until the next gather, so many small steps cannot add
    // up past it.
    hero.x = x;
    hero.y = y;
    return hero.towers;
}

}  // namespace qv
