// Attack waves and the wandering trader.
//
// New army units gather at a rally point in front of their garage and leave
// together, as one wave with one objective, once enough of them wait or the
// oldest has waited long enough. The trader moves to a random point of the
// map at a fixed interval, drawing from the match generator.
#include <algorithm>

#include "sim/fixed_math.hpp"
#include "sim/event_text.hpp"
#include "sim/match.hpp"
#include "sim/units.hpp"
#include "sim/variation_keys.hpp"

namespace qv {

namespace {

// Added to the score of a garage whose four gates are all walled, so any
// garage with an open gate on the map is preferred to breaking a wall.
constexpr std::int64_t WALLED_GARAGE_PENALTY_MU = Balance::MAP_SIZE_MU;
// Each point of a wall's hp counts as this many mu of extra way.
constexpr std::int64_t WALL_HP_SCORE_FACTOR = 2;
// The two waiting units that leave together on a time-out.
constexpr std::int64_t ATTACK_WAVE_TIMEOUT_MIN_UNITS = 2;

constexpr std::uint8_t WAVE_MODE_NONE = 0;
constexpr std::uint8_t WAVE_MODE_FULL_AUTO = 1;
constexpr std::uint8_t WAVE_MODE_SEMI_AUTO = 2;

constexpr std::int64_t clamp_to(std::int64_t value, std::int64_t high) {
    return std::clamp<std::int64_t>(value, 0, std::max<std::int64_t>(0, high));
}

// The three lane points in front of a garage at (garage_x, garage_y) toward
// the map centre. Out of line: made once per owner, then only compared.
[[gnu::noinline]] AttackWaveScratch::RallyGeometry made_rally_geometry(std::int64_t garage_x, std::int64_t garage_y,
                                                                      std::int64_t width, std::int64_t height,
                                                                      bool legacy) {
    const std::int64_t dx = FixedMath::div_toward_zero(width, 2) - garage_x;
    const std::int64_t dy = FixedMath::div_toward_zero(height, 2) - garage_y;
    const std::int64_t length = std::max<std::int64_t>(1, FixedMath::isqrt(dx * dx + dy * dy));
    const std::int64_t forward_x = FixedMath::div_toward_zero(dx * Balance::ATTACK_WAVE_RALLY_DISTANCE_MU, length);
    const std::int64_t forward_y = FixedMath::div_toward_zero(dy * Balance::ATTACK_WAVE_RALLY_DISTANCE_MU, length);
    const VariationKeys::Vec2 side =
        legacy ? VariationKeys::Vec2{-dy, dx} : VariationKeys::reflection_neutral_side({dx, dy});
    AttackWaveScratch::RallyGeometry made;
    made.made = true;
    made.legacy = legacy;
    made.garage_x = garage_x;
    made.garage_y = garage_y;
    made.width = width;
    made.height = height;
    for (std::int64_t lane = -1; lane <= 1; ++lane) {
        // Multiplied out before the one division, so the lanes stay symmetric.
        const std::int64_t perp_x = FixedMath::div_toward_zero(side.x * Balance::ATTACK_WAVE_RALLY_SPREAD_MU * lane, length);
        const std::int64_t perp_y = FixedMath::div_toward_zero(side.y * Balance::ATTACK_WAVE_RALLY_SPREAD_MU * lane, length);
        made.lane_x[lane + 1] = clamp_to(garage_x + forward_x + perp_x, width);
        made.lane_y[lane + 1] = clamp_to(garage_y + forward_y + perp_y, height);
    }
    return made;
}

}  // namespace

// ---------------------------------------------------------------- wave phase

void SimMatch::_tick_attack_waves() {
    const std::size_t player_count = state.players.size();
    if (player_count == 0) {
        return;
    }
    // Every player's mode is written, so the list is only sized, not cleared.
    _attack_waves.player_modes.resize(player_count);
    for (std::size_t pid = 0; pid < player_count; ++pid) {
        const PlayerState& player = state.players[pid];
        _attack_waves.player_modes[pid] = !player.alive || player.is_manual() ? WAVE_MODE_NONE
                                          : player.is_semi_auto()             ? WAVE_MODE_SEMI_AUTO
                                                                              : WAVE_MODE_FULL_AUTO;
    }

    const auto waits = [this](const UnitState& u) {
        // Most units have left with their wave: that flag turns them away first.
        if (u.attack_wave_released || u.has_move_order || u.hp <= 0 || u.is_super || u.is_hero ||
            u.owner_id < 0 || static_cast<std::uint64_t>(u.owner_id) >= _attack_waves.player_modes.size()) {
            return false;
        }
        const std::uint8_t mode = _attack_waves.player_modes[static_cast<std::size_t>(u.owner_id)];
        if (mode == WAVE_MODE_NONE) {
            return false;
        }
        // A semi-auto unit in its idle hold after an order is not gathering.
        return !(mode == WAVE_MODE_SEMI_AUTO && state.tick < u.manual_control_until_tick);
    };

    // One walk counts each owner's waiting units and their oldest spawn tick
    // (most units have left with their wave: that flag turns them away
    // first); only an owner whose wave leaves has its units gathered, in
    // list order.
    std::vector<std::uint32_t>& counts = _attack_waves.waiting_count;
    std::vector<std::int64_t>& oldest = _attack_waves.oldest_spawn_tick;
    counts.assign(player_count, 0);
    oldest.resize(player_count);
    bool any_waiting = false;
    for (const UnitState& unit : state.units) {
        if (!unit.attack_wave_released && waits(unit)) {
            const auto owner = static_cast<std::size_t>(unit.owner_id);
            oldest[owner] = counts[owner] == 0 ? unit.spawn_tick : std::min(oldest[owner], unit.spawn_tick);
            counts[owner] += 1;
            any_waiting = true;
        }
    }
    if (!any_waiting) {
        return;
    }

    const std::int64_t group_stride = std::max<std::int64_t>(1, static_cast<std::int64_t>(player_count));
    for (std::size_t pid = 0; pid < player_count; ++pid) {
        if (counts[pid] == 0) {
            continue;
        }
        const auto w = static_cast<std::int64_t>(counts[pid]);
        const auto owner = static_cast<std::int64_t>(pid);
        const AttackWaveRelease release =
            _attack_wave_release(w, _attack_wave_min_units_for_player(owner), state.tick - oldest[pid]);
        if (!release.release) {
            continue;
        }
        // Releasing an owner's wave changes no other owner's waiting units.
        std::vector<std::uint32_t>& waiting = _attack_waves.waiting;
        waiting.clear();
        for (std::size_t index = 0; index < state.units.size(); ++index) {
            const UnitState& unit = state.units[index];
            if (unit.owner_id == owner && !unit.attack_wave_released && waits(unit)) {
                waiting.push_back(static_cast<std::uint32_t>(index));
            }
        }

        const AttackWaveObjective objective = _choose_attack_wave_objective(owner, waiting);
        const std::int64_t group_id = state.tick * group_stride + owner;
        for (const std::uint32_t index : waiting) {
            UnitState& u = state.units[index];
            u.attack_wave_released = true;
            u.attack_group_id = group_id;
            u.auto_objective_player_id = objective.player_id;
            u.auto_objective_gate = objective.gate;
        }
        state.log_event(EventText("attack_wave_released")
                            .add("pid", owner)
                            .add("group", group_id)
                            .add("units", w)
                            .add("target_pid", objective.player_id)
                            .add("gate", objective.gate)
                            .add("timed_out", release.timed_out ? 1 : 0)
                            .text());
    }
}

std::int64_t SimMatch::_attack_wave_min_units_for_player(std::int64_t pid) const {
    const PlayerState* player = state.get_player(pid);
    std::int64_t food_cap = Balance::FOOD_CAP_BASE;
    if (player != nullptr) {
        food_cap = _cached_stat(TickStat::FOOD_CAP, pid);
        if (food_cap <= 0) {
            food_cap = UnitMath::food_cap(player->upgrades, UnitMath::race_modifiers(&state.config, player->id));
        }
    }
    return _attack_wave_size_for_food_cap(food_cap);
}

std::int64_t SimMatch::_attack_wave_size_for_food_cap(std::int64_t food_cap) {
    return std::min(Balance::ATTACK_WAVE_MIN_UNITS, std::max<std::int64_t>(1, food_cap));
}

SimMatch::AttackWaveRelease SimMatch::_attack_wave_release(std::int64_t waiting, std::int64_t wave_size,
                                                           std::int64_t waited_ticks) {
    // A lone straggler never leaves on a time-out unless it is a whole wave.
    AttackWaveRelease out;
    out.timed_out = waiting >= std::min(ATTACK_WAVE_TIMEOUT_MIN_UNITS, wave_size) &&
                    waited_ticks >= Balance::ATTACK_WAVE_MAX_WAIT_TICKS;
    out.release = waiting >= wave_size || out.timed_out;
    return out;
}

// ---------------------------------------------------------------- objective

SimMatch::AttackWaveObjective SimMatch::_choose_attack_wave_objective(
    std::int64_t owner_id, std::span<const std::uint32_t> unit_indices) const {
    // The wave's centre. The fair contract averages offsets from the home
    // garage, so mirrored bases compute mirrored centres.
    std::int64_t centre_x = 0;
    std::int64_t centre_y = 0;
    std::int64_t n = 0;
    const BaseState* home = state.get_base(owner_id);
    const bool relative = home != nullptr && !_uses_legacy_roster_rng_contract();
    const std::int64_t origin_x = relative ? home->x : 0;
    const std::int64_t origin_y = relative ? home->y : 0;
    std::int64_t sum_x = 0;
    std::int64_t sum_y = 0;
    for (const std::uint32_t index : unit_indices) {
        if (index >= state.units.size()) {
            continue;
        }
        const UnitState& u = state.units[index];
        sum_x += u.x - origin_x;
        sum_y += u.y - origin_y;
        ++n;
    }
    if (n > 0) {
        centre_x = origin_x + FixedMath::div_toward_zero(sum_x, n);
        centre_y = origin_y + FixedMath::div_toward_zero(sum_y, n);
    } else {
        centre_x = origin_x;
        centre_y = origin_y;
    }

    AttackWaveObjective best;
    std::int64_t best_score = 0;
    for (const BaseState& garage : state.bases) {
        if (garage.destroyed || !state.is_hostile(owner_id, garage.player_id)) {
            continue;
        }
        const std::int64_t plot = state.config.base_slot_for_player(garage.player_id);
        std::int64_t open_gate = -1;
        std::int64_t open_score = 0;
        std::int64_t open_key = 0;
        std::int64_t walled_gate = -1;
        std::int64_t walled_score = 0;
        std::int64_t walled_key = 0;
        for (std::int64_t gate = 0; gate < Balance::BARRICADE_SLOTS; ++gate) {
            const MuOffset offset = Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(gate)];
            const std::int64_t distance =
                FixedMath::dist(centre_x, centre_y, garage.x + offset.x, garage.y + offset.y);
            const std::int64_t key = _plot_gate_local_tie_key(plot, gate);
            const BarricadeState* wall = _live_gate_barricade(garage.player_id, gate);
            if (wall == nullptr) {
                if (open_gate < 0 || distance < open_score || (distance == open_score && key < open_key)) {
                    open_gate = gate;
                    open_score = distance;
                    open_key = key;
                }
            } else {
                const std::int64_t score = distance + WALL_HP_SCORE_FACTOR * wall->hp;
                if (walled_gate < 0 || score < walled_score || (score == walled_score && key < walled_key)) {
                    walled_gate = gate;
                    walled_score = score;
                    walled_key = key;
                }
            }
        }
        const std::int64_t gate = open_gate >= 0 ? open_gate : walled_gate;
        const std::int64_t score = open_gate >= 0 ? open_score : walled_score + WALLED_GARAGE_PENALTY_MU;
        if (best.empty() || score < best_score || (score == best_score && garage.player_id < best.player_id)) {
            best.player_id = garage.player_id;
            best.gate = gate;
            best_score = score;
        }
    }
    return best;
}

// ---------------------------------------------------------------- hold and rally

void SimMatch::_hold_for_attack_wave(UnitState& u, std::int64_t speed) {
    const BaseState* garage = state.get_base(u.owner_id);
    if (garage == nullptr || garage->destroyed) {
        // Nothing left to gather in front of: go on without a wave.
        u.attack_wave_released = true;
        return;
    }
    u.target_unit_id = -1;
    const auto [rx, ry] = _attack_wave_rally_point(u);
    const std::int64_t d = FixedMath::dist(u.x, u.y, rx, ry);
    if (d <= Balance::ATTACK_WAVE_RALLY_ARRIVE_MU) {
        return;
    }
    _step_toward(u, rx, ry, speed, d, Balance::ATTACK_WAVE_RALLY_ARRIVE_MU);
}

std::pair<std::int64_t, std::int64_t> SimMatch::_attack_wave_rally_point(const UnitState& u) const {
    const auto [width, height] = _map_size_mu();
    const BaseState* garage = state.get_base(u.owner_id);
    if (garage == nullptr) {
        return {FixedMath::div_toward_zero(width, 2), FixedMath::div_toward_zero(height, 2)};
    }
    const bool legacy = _uses_legacy_roster_rng_contract();
    // Units hold at the rally tick after tick: the owner's three lane points
    // are made once for their key, and only the lane is the unit's own.
    AttackWaveScratch::RallyGeometry* geometry = &_attack_waves.stray;
    if (u.owner_id >= 0 && static_cast<std::uint64_t>(u.owner_id) < state.players.size()) {
        if (_attack_waves.rally.size() != state.players.size()) {
            _attack_waves.rally.assign(state.players.size(), AttackWaveScratch::RallyGeometry{});
        }
        geometry = &_attack_waves.rally[static_cast<std::size_t>(u.owner_id)];
    } else {
        geometry->made = false;  // made afresh for every unit of no player
    }
    if (!geometry->made || geometry->legacy != legacy || geometry->garage_x != garage->x ||
        geometry->garage_y != garage->y || geometry->width != width || geometry->height != height) {
        *geometry = made_rally_geometry(garage->x, garage->y, width, height, legacy);
    }
    const std::int64_t h = _unit_variation_hash(u, VariationKeys::SALT_RALLY_LANE, legacy ? u.owner_id : 0);
    const auto lane = static_cast<std::size_t>(FixedMath::mod_non_negative(h, 3));
    return {geometry->lane_x[lane], geometry->lane_y[lane]};
}

// ---------------------------------------------------------------- trader

void SimMatch::_tick_traders() {
    for (TraderState& trader : state.traders) {
        if (trader.next_reposition_tick > state.tick) {
            continue;
        }
        const auto [x, y] = _random_trader_position();
        trader.x = x;
        trader.y = y;
        trader.reposition_count += 1;
        trader.next_reposition_tick = state.tick + Balance::TRADER_REPOSITION_INTERVAL_TICKS;
        state.log_event(EventText("trader_repositioned")
                            .add("id", trader.id)
                            .add("x", trader.x)
                            .add("y", trader.y)
                            .add("count", trader.reposition_count)
                            .text());
    }
}

std::pair<std::int64_t, std::int64_t> SimMatch::_random_trader_position() {
    const auto [width, height] = _map_size_mu();
    const std::int64_t margin =
        std::min(Balance::TRADER_SPAWN_MARGIN_MU,
                 std::max<std::int64_t>(0, FixedMath::div_toward_zero(std::min(width, height), 4)));
    const std::int64_t nx = std::max<std::int64_t>(1, width - 2 * margin + 1);
    const std::int64_t ny = std::max<std::int64_t>(1, height - 2 * margin + 1);
    const std::int64_t x = margin + state.rng.roll(nx);
    const std::int64_t y = margin + state.rng.roll(ny);
    return {clamp_to(x, width), clamp_to(y, height)};
}

}  // namespace qv
