#pragma once
// The computer opponent: one object per bot player. Between ticks it looks at
// the match state and proposes at most one economy command (super, hero
// upgrade claim, barricade, upgrade, lumber trade); its army fights on its own
// through the units' autonomous behaviour. It reads only the state and its own
// small memory and draws no random numbers, so a replay that recreates the
// bots reproduces their commands.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/commands.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"
#include "sim/player_state.hpp"

namespace qv {

class BotPolicy {
public:
    // One row of the difficulty table.
    struct DifficultyProfile {
        std::int64_t interval = 0;
        std::int64_t skip_pct = 0;
        std::int64_t reaction_delay = 0;
        std::int64_t float_gold = 0;
        std::int64_t float_lumber = 0;

        // {"interval", "skip_pct", "reaction_delay", "float_gold", "float_lumber"}
        Json to_dict() const;
        friend constexpr bool operator==(const DifficultyProfile&, const DifficultyProfile&) = default;
    };

    static constexpr std::int64_t BARRICADE_GOLD_RESERVE = 100;
    static constexpr std::int64_t BARRICADE_LUMBER_RESERVE = 3;
    static constexpr std::int64_t BARRICADE_EARLIEST_TICK = 600;
    static constexpr std::int64_t TRADE_LUMBER_RESERVE = 60;

    // Indexed by difficulty (MatchConfig::DIFFICULTY_EASY .. DIFFICULTY_HARD).
    static constexpr std::array<DifficultyProfile, 3> DIFFICULTY_PROFILES = {{
        {40, 50, 450, 80, 60},
        {20, 30, 200, 40, 30},
        {12, 0, 0, 0, 0},
    }};

    std::int64_t player_id = -1;
    // The bot decides only on every n-th tick (a value below 1 reads as 1).
    std::int64_t decision_interval_ticks = 20;
    // Percentage of decision ticks it lets pass.
    std::int64_t skip_chance_pct = 0;
    // Delay before it summons a ready super or claims a hero upgrade.
    std::int64_t reaction_delay_ticks = 0;
    // Resources it keeps back when buying upgrades.
    std::int64_t float_gold_reserve = 0;
    std::int64_t float_lumber_reserve = 0;
    // Phase of the decision ticks; -1 (any negative value) means player_id * 3.
    std::int64_t decision_phase_ticks = -1;

    explicit BotPolicy(std::int64_t player_id_value = -1) : player_id(player_id_value) {}

    // A bot for the player with the profile of the difficulty clamped into 0 .. 2.
    static BotPolicy for_difficulty(std::int64_t player_id_value, std::int64_t difficulty);
    // The profile row of the difficulty clamped into 0 .. 2.
    static const DifficultyProfile& profile_for_difficulty(std::int64_t difficulty);

    // Zero or one command for this tick; may update the hero-claim memory.
    // Most ticks are no decision tick of the bot: those are answered here,
    // without a call.
    std::vector<SimCommand> think(const MatchState& state) {
        if (_next_tick_passes(state.tick)) return {};
        return _think(state);
    }

    // The upgrade a hero upgrade claim would raise next, "" when none (or no player).
    static std::string _next_hero_upgrade_id(const PlayerState* player);
    // A 31-bit hash of the tick and the player id, deciding skipped decisions.
    std::int64_t _decision_hash(std::int64_t tick) const;

    // The first decision tick at which the pending hero upgrade point was
    // seen, -1 when none is pending.
    std::int64_t hero_point_seen_tick() const { return _hero_point_seen_tick; }

private:
    // The residues of the last decision-tick question, so that the question
    // of the next tick takes no division. Keyed by every input it reads; a
    // copy or a fresh bot answers the same whatever it holds.
    struct DecisionClock {
        std::int64_t interval = 0;  // 0: nothing kept
        std::int64_t phase_ticks = 0;
        std::int64_t player_id = 0;
        std::uint64_t phase = 0;
        std::int64_t tick = 0;
        std::uint64_t tick_residue = 0;
    };

    // Whether `tick` is one of this bot's decision ticks.
    bool _is_decision_tick(std::int64_t tick);
    // True, moving the clock on, when `tick` follows the tick last asked with
    // the tunables unchanged and is no decision tick; false (the clock left as
    // it is) whenever the full question is needed.
    bool _next_tick_passes(std::int64_t tick) {
        DecisionClock& clock = _clock;
        // The clock's own test of unchanged tunables (any negative phase is the default one).
        const bool same_phase = clock.phase_ticks == decision_phase_ticks ||
                                (clock.phase_ticks < 0 && decision_phase_ticks < 0);
        if (clock.interval < 2 || clock.interval != decision_interval_ticks || clock.player_id != player_id ||
            !same_phase || clock.tick == INT64_MAX || tick != clock.tick + 1) {
            return false;
        }
        const auto n = static_cast<std::uint64_t>(clock.interval);
        const std::uint64_t residue = clock.tick_residue + 1 == n ? 0 : clock.tick_residue + 1;
        if (_add_residues(residue, clock.phase, n) == 0) return false;
        clock.tick = tick;
        clock.tick_residue = residue;
        return true;
    }
    // (a + b) mod n for residues a, b below n, without overflow.
    static std::uint64_t _add_residues(std::uint64_t a, std::uint64_t b, std::uint64_t n) {
        return a >= n - b ? a - (n - b) : a + b;
    }
    std::vector<SimCommand> _think(const MatchState& state);

    std::int64_t _hero_point_seen_tick = -1;
    DecisionClock _clock;
};

}  // namespace qv
