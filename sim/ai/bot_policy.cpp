#include "sim/ai/bot_policy.hpp"

#include "sim/match.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/balance.hpp"
#include "sim/upgrades.hpp"

namespace qv {

namespace {

// value >= a + b, without overflow for any inputs (the tunables are public fields).
bool at_least_sum(std::int64_t value, std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Overflow past the top means the sum exceeds every value; past the bottom, none.
        return b < 0;
    }
    return value >= sum;
}

// Non-negative remainder of x modulo n (n >= 1), as an unsigned value below n.
std::uint64_t residue(std::int64_t x, std::int64_t n) {
    const std::int64_t r = x % n;
    return static_cast<std::uint64_t>(r < 0 ? r + n : r);
}

// The purchase loop takes the i-th id's row as row i, without a look-up by name.
constexpr bool ids_are_their_rows() {
    for (std::size_t i = 0; i < UpgradeCatalog::IDS.size(); ++i) {
        if (UpgradeCatalog::index_of(UpgradeCatalog::IDS[i]) != static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(ids_are_their_rows());

}  // namespace

Json BotPolicy::DifficultyProfile::to_dict() const {
    return Json{{"interval", interval},
                {"skip_pct", skip_pct},
                {"reaction_delay", reaction_delay},
                {"float_gold", float_gold},
                {"float_lumber", float_lumber}};
}

const BotPolicy::DifficultyProfile& BotPolicy::profile_for_difficulty(std::int64_t difficulty) {
    const std::int64_t top = static_cast<std::int64_t>(DIFFICULTY_PROFILES.size()) - 1;
    const std::int64_t index = difficulty < 0 ? 0 : (difficulty > top ? top : difficulty);
    return DIFFICULTY_PROFILES[static_cast<std::size_t>(index)];
}

BotPolicy BotPolicy::for_difficulty(std::int64_t player_id_value, std::int64_t difficulty) {
    const DifficultyProfile& profile = profile_for_difficulty(difficulty);
    BotPolicy bot(player_id_value);
    bot.decision_interval_ticks = profile.interval;
    bot.skip_chance_pct = profile.skip_pct;
    bot.reaction_delay_ticks = profile.reaction_delay;
    bot.float_gold_reserve = profile.float_gold;
    bot.float_lumber_reserve = profile.float_lumber;
    return bot;
}

bool BotPolicy::_is_decision_tick(std::int64_t tick) {
    // An interval below 1 would divide by zero; it means "every tick".
    const std::int64_t n = decision_interval_ticks < 1 ? 1 : decision_interval_ticks;
    if (n == 1) {
        return true;
    }
    const std::uint64_t un = static_cast<std::uint64_t>(n);
    DecisionClock& clock = _clock;
    const bool same_phase = clock.interval == n && clock.player_id == player_id &&
                            (clock.phase_ticks == decision_phase_ticks ||
                             (clock.phase_ticks < 0 && decision_phase_ticks < 0));
    if (!same_phase) {
        if (decision_phase_ticks >= 0) {
            clock.phase = residue(decision_phase_ticks, n);
        } else {
            // player_id * 3, reduced step by step so no product can overflow.
            const std::uint64_t p = residue(player_id, n);
            clock.phase = _add_residues(_add_residues(p, p, un), p, un);
        }
        clock.interval = n;
        clock.player_id = player_id;
        clock.phase_ticks = decision_phase_ticks;
    }
    // Asked tick after tick, the residue moves on by one.
    if (same_phase && clock.tick != INT64_MAX && tick == clock.tick + 1) {
        clock.tick_residue = clock.tick_residue + 1 == un ? 0 : clock.tick_residue + 1;
    } else if (!same_phase || tick != clock.tick) {
        clock.tick_residue = residue(tick, n);
    }
    clock.tick = tick;
    return _add_residues(clock.tick_residue, clock.phase, un) == 0;
}

std::int64_t BotPolicy::_decision_hash(std::int64_t tick) const {
    // Unsigned wrapping arithmetic; the 31 bits kept do not depend on whether
    // the shifts are arithmetic or logical.
    std::uint64_t h = static_cast<std::uint64_t>(tick) * 2654435761ULL +
                      static_cast<std::uint64_t>(player_id) * 40503ULL + 12345ULL;
    h = (h ^ (h >> 13)) * 1274126177ULL;
    return static_cast<std::int64_t>((h ^ (h >> 16)) & 2147483647ULL);
}

std::string BotPolicy::_next_hero_upgrade_id(const PlayerState* player) {
    return std::string(SimMatch::_next_hero_upgrade_id(player));
}

std::vector<SimCommand> BotPolicy::_think(const MatchState& state) {
    std::vector<SimCommand> out;
    const std::int64_t tick = state.tick;
    if (!_is_decision_tick(tick)) {
        return out;
    }
    if (skip_chance_pct > 0 && _decision_hash(tick) % 100 < skip_chance_pct) {
        return out;
    }
    const PlayerState* player = state.get_player(player_id);
    if (player == nullptr || !player->alive || state.over) {
        return out;
    }

    if (!player->super_alive && at_least_sum(tick, player->super_ready_tick, reaction_delay_ticks)) {
        out.push_back(SimCommand::activate_super(player_id));
        return out;
    }

    if (player->hero_alive && player->hero_upgrade_points_available() >= 1) {
        if (_hero_point_seen_tick < 0) {
            _hero_point_seen_tick = tick;
        }
        const std::string next_id = _next_hero_upgrade_id(player);
        if (!next_id.empty()) {
            const int index = UpgradeCatalog::index_of(next_id);
            const UpgradeCost cost = UpgradeCatalog::cost_at(index, player->upgrade_tier_at(index));
            const bool affordable = player->gold >= cost.gold && player->lumber >= cost.lumber;
            if (affordable && at_least_sum(tick, _hero_point_seen_tick, reaction_delay_ticks)) {
                _hero_point_seen_tick = -1;
                out.push_back(SimCommand::claim_hero_upgrade(player_id));
                return out;
            }
        }
        // An unaffordable or delayed claim does not block the purchases below.
    } else {
        _hero_point_seen_tick = -1;
    }

    if (tick >= BARRICADE_EARLIEST_TICK && state.barricade_count(player_id) < Balance::BARRICADE_SLOTS &&
        player->gold >= Balance::BARRICADE_COST_GOLD + BARRICADE_GOLD_RESERVE &&
        player->lumber >= Balance::BARRICADE_COST_LUMBER + BARRICADE_LUMBER_RESERVE &&
        state.free_barricade_slot(player_id) >= 0) {
        out.push_back(SimCommand::build_barricade(player_id));
        return out;
    }

    int best_index = -1;
    std::int64_t best_total = 0;
    for (std::size_t i = 0; i < UpgradeCatalog::IDS.size(); ++i) {
        const int index = static_cast<int>(i);  // the row of IDS[i] (checked above)
        const std::int64_t tier = player->upgrade_tier_at(index);
        if (tier >= UpgradeCatalog::max_tier_at(index)) {
            continue;
        }
        const UpgradeCost cost = UpgradeCatalog::cost_at(index, tier);
        if (!at_least_sum(player->gold, cost.gold, float_gold_reserve) ||
            !at_least_sum(player->lumber, cost.lumber, float_lumber_reserve)) {
            continue;
        }
        const std::int64_t total = cost.gold + 2 * cost.lumber;
        // Strictly smaller only: on equal totals the id met first stays.
        if (best_index < 0 || total < best_total) {
            best_index = index;
            best_total = total;
        }
    }
    if (best_index >= 0) {
        out.push_back(SimCommand::buy_upgrade(player_id, UpgradeCatalog::ROWS[static_cast<std::size_t>(best_index)].id));
        return out;
    }

    if (player->lumber >= Balance::TRADE_LUMBER_COST + TRADE_LUMBER_RESERVE) {
        out.push_back(SimCommand::trade_lumber(player_id));
    }
    return out;
}

}  // namespace qv
