// Deaths, eliminations and the win check: the resolution steps that close
// every tick. Dead units and fallen structures leave their lists with the
// order of the rest kept (later phases and the stored form depend on it),
// the last hitter is paid when it may be, fallen garages eliminate their
// players, and the match ends once at most one team stands.
//
// Nothing here draws on the match generator. Removals compact the lists in
// place, so a tick without deaths neither allocates nor moves a record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/balance.hpp"
#include "sim/economy.hpp"
#include "sim/event_text.hpp"
#include "sim/match.hpp"

#include "sim/tick_unit_cache.hpp"

namespace qv {

namespace {

// Removes the elements `dead` selects, keeping the relative order of the
// rest; `on_dead` sees each removed element at its old place, in list
// order, before anything after it moves.
template <class T, class Dead, class OnDead>
void compact_in_order(std::vector<T>& list, Dead dead, OnDead on_dead) {
    const std::size_t count = list.size();
    std::size_t read = 0;
    while (read < count && !dead(list[read])) {
        ++read;
    }
    if (read == count) {
        return;
    }
    std::size_t write = read;
    for (; read < count; ++read) {
        T& item = list[read];
        if (dead(item)) {
            on_dead(item);
            continue;
        }
        if (write != read) {
            list[write] = std::move(item);
        }
        ++write;
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(write), list.end());
}

}  // namespace

// ---------------------------------------------------------------- credit

PlayerState* SimMatch::_credited_killer(std::int64_t last_hit_by_pid, std::int64_t owner) {
    PlayerState* killer = state.get_player(last_hit_by_pid);
    if (killer == nullptr || !killer->alive || !state.is_hostile(last_hit_by_pid, owner)) {
        return nullptr;
    }
    return killer;
}

void SimMatch::_grant_hero_xp(PlayerState* p, std::int64_t amount) {
    if (p == nullptr || amount <= 0 || !p->hero_alive) {
        return;
    }
    p->hero_xp += amount;
    state.log_event(EventText("hero_xp")
                        .add("pid", p->id)
                        .add("amount", amount)
                        .add("total", p->hero_xp)
                        .add("points", p->hero_upgrade_points_available())
                        .text());
}

// ---------------------------------------------------------------- units

void SimMatch::_resolve_deaths() {
    // Unit by unit: a flag changed for one dead unit (a fallen hero) is seen
    // by the credit of the units after it in the same pass.
    compact_in_order(
        state.units, [](const UnitState& unit) { return unit.hp <= 0; },
        [this](UnitState& unit) {
            if (!unit.is_super) {
                if (PlayerState* killer = _credited_killer(unit.last_hit_by_pid, unit.owner_id)) {
                    killer->kills += 1;
                    Economy::grant_kill_bounty(*killer);
                    _grant_hero_xp(killer, Balance::HERO_XP_PER_KILL);
                    _grant_on_kill_resource_hooks(killer, &unit);
                }
            }
            PlayerState* owner = state.get_player(unit.owner_id);
            if (unit.is_super) {
                // Expired or shot down, a super is never anyone's kill.
                if (owner != nullptr) {
                    owner->super_alive = false;
                    owner->super_ready_tick = state.tick + Balance::SUPER_RESPAWN_COOLDOWN_TICKS;
                }
                state.log_event(EventText("super_removed")
                                    .add("id", unit.id)
                                    .add("owner", unit.owner_id)
                                    .add("reason", "expired")
                                    .text());
                return;
            }
            if (unit.is_hero && owner != nullptr) {
                owner->hero_alive = false;
                owner->hero_unit_id = -1;
            }
            state.log_event(EventText(unit.is_hero ? "hero_died" : "unit_died")
                                .add("id", unit.id)
                                .add("owner", unit.owner_id)
                                .add("killer", unit.last_hit_by_pid)
                                .text());
        });
    // Indices into the unit list taken before the removals are stale now.
    _tick_cache->forget_unit_lists();
}

// ---------------------------------------------------------------- structures

void SimMatch::_resolve_barricade_deaths() {
    compact_in_order(
        state.barricades, [](const BarricadeState& structure) { return structure.hp <= 0; },
        [this](BarricadeState& structure) {
            if (PlayerState* killer = _credited_killer(structure.last_hit_by_pid, structure.player_id)) {
                if (structure.is_tower()) {
                    Economy::grant_tower_bounty(*killer);
                } else {
                    Economy::grant_barricade_bounty(*killer);
                }
            }
            state.log_event(EventText(structure.structure_kind)
                                .append("_destroyed")
                                .add("id", structure.id)
                                .add("owner", structure.player_id)
                                .add("killer", structure.last_hit_by_pid)
                                .text());
        });
}

// ---------------------------------------------------------------- eliminations

void SimMatch::_remove_player_records(std::int64_t pid) {
    compact_in_order(
        state.units, [pid](const UnitState& unit) { return unit.owner_id == pid; }, [](UnitState&) {});
    compact_in_order(
        state.barricades, [pid](const BarricadeState& structure) { return structure.player_id == pid; },
        [](BarricadeState&) {});
}

void SimMatch::_check_bases() {
    // Garage by garage: a player eliminated earlier in the pass is no longer
    // alive when a later garage's killer is examined.
    for (BaseState& base : state.bases) {
        if (base.destroyed || base.hp > 0) {
            continue;
        }
        base.destroyed = true;
        base.hp = 0;
        const std::int64_t pid = base.player_id;
        if (PlayerState* player = state.get_player(pid)) {
            player->alive = false;
            player->super_alive = false;
            player->hero_alive = false;
            player->hero_unit_id = -1;
        }
        if (PlayerState* killer = _credited_killer(base.last_hit_by_pid, pid)) {
            Economy::grant_base_bounty(*killer);
        }
        _remove_player_records(pid);
        if (SpruckeryState* spruckery = state.get_spruckery(pid)) {
            spruckery->destroyed = true;
            spruckery->hp = 0;
            spruckery->last_hit_by_pid = base.last_hit_by_pid;
        }
        state.log_event(EventText("garage_destroyed").add("owner", pid).add("killer", base.last_hit_by_pid).text());
    }
}

// ---------------------------------------------------------------- the end

void SimMatch::_check_win() {
    // The end is decided once; a host calling again after it changes nothing.
    if (state.over) {
        return;
    }
    // At most one distinct team among the living, found without building the list.
    bool any_alive = false;
    std::int64_t team = -1;
    std::int64_t first_alive = -1;
    for (const PlayerState& player : state.players) {
        if (!player.alive) {
            continue;
        }
        const std::int64_t player_team = state.team_for_player(player.id);
        if (!any_alive) {
            any_alive = true;
            team = player_team;
            first_alive = player.id;
        } else if (player_team != team) {
            return;
        }
    }
    state.over = true;
    state.winner_team = any_alive ? team : -1;
    // Every living player is on the winning team, so the first of them in
    // list order is its lowest id.
    state.winner = state.winner_team >= 0 ? first_alive : -1;
    state.log_event(EventText("match_over").add("winner", state.winner).text());
}

}  // namespace qv
